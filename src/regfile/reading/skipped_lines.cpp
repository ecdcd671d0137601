#include "regfile/reading/skipped_lines.h"

#include "script/text_search.h"

namespace kalvoren {
namespace {

// The warning shows this much of the first line at most: enough to find it
// in the file, short enough that a long line does not flood the terminal.
constexpr std::size_t kShownBytes = 60;
// Kept of the first line: more than is shown, so that a longer line is seen
// to go on, whatever character ends the shown part.
constexpr std::size_t kKeptBytes = kShownBytes + 8;

struct Wording {
  const char* one;   // before the line, for a single one
  const char* many;  // after the count, for several
};

constexpr std::array<Wording, 3> kWordings = {{
    {"1 line without \"=\" was skipped: \"", " lines without \"=\" were skipped, the first: \""},
    {"1 malformed value line was skipped: \"",
     " malformed value lines were skipped, the first: \""},
    {"1 hex value was skipped with the line that broke its continuation: \"",
     " hex values were skipped with the lines that broke their continuation, the first: \""},
}};

// Each kind as one line of it is named.
constexpr std::array<const char*, 3> kOneLineOf = {
    "a line without \"=\"",
    "a malformed value line",
    "a hex value whose continuation the next line broke",
};

// The start of `line` as a warning shows it: cut between characters of
// `text`, never inside a double-byte one or a UTF-8 sequence, "..." when
// the line goes on, each control character one blank so that the warning
// stays one line, and in quotes.
void AppendShown(std::string_view line, TextEncoding text, std::string& out) {
  std::size_t shown = 0;
  while (shown < line.size()) {
    const std::size_t length = CharacterLength(line, shown, text);
    if (shown + length > kShownBytes) break;
    shown += length;
  }
  for (std::size_t at = 0; at < shown; ++at) {
    const char c = line[at];
    out += static_cast<unsigned char>(c) < ' ' ? ' ' : c;
  }
  if (shown < line.size()) out += "...";
  out += '"';
}

}  // namespace

void SkippedLines::Note(SkipKind kind, std::string_view line) {
  Kind& counted = kinds_[static_cast<std::size_t>(kind)];
  if (counted.count++ == 0) counted.first.assign(line.substr(0, kKeptBytes));
  if (first_kind_ == kinds_.size()) first_kind_ = static_cast<std::size_t>(kind);
}

std::string SkippedLines::FirstOfAll(TextEncoding text) const {
  if (!Any()) return {};
  std::string named = kOneLineOf[first_kind_];
  named += ": \"";
  AppendShown(kinds_[first_kind_].first, text, named);
  return named;
}

void SkippedLines::Append(const SkippedLines& later) {
  if (first_kind_ == kinds_.size()) first_kind_ = later.first_kind_;
  for (std::size_t k = 0; k < kinds_.size(); ++k) {
    if (kinds_[k].count == 0) kinds_[k].first = later.kinds_[k].first;
    kinds_[k].count += later.kinds_[k].count;
  }
}

std::vector<std::string> SkippedLines::Warnings(TextEncoding text) const {
  std::vector<std::string> warnings;
  for (std::size_t k = 0; k < kinds_.size(); ++k) {
    const Kind& kind = kinds_[k];
    if (kind.count == 0) continue;
    std::string warning;
    if (kind.count == 1) {
      warning += kWordings[k].one;
    } else {
      warning += std::to_string(kind.count);
      warning += kWordings[k].many;
    }
    AppendShown(kind.first, text, warning);
    warnings.push_back(std::move(warning));
  }
  return warnings;
}

}  // namespace kalvoren
