#include "regfile/stray_lines.h"

#include "script/text_search.h"

namespace kalvoren {
namespace {

// The warning shows this much of the first line at most: enough to find it
// in the file, short enough that a long line does not flood the terminal.
constexpr std::size_t kShownBytes = 60;
// Kept of the first line: more than is shown, so that a longer line is seen
// to go on, whatever character ends the shown part.
constexpr std::size_t kKeptBytes = kShownBytes + 8;

}  // namespace

// NameEnd finds no "=" only in a line that has none, so a known position
// answers without a search; only a joined line is searched.
void StrayLineFilter::Entry(std::string_view line, std::size_t name_end) {
  if (name_end != std::string_view::npos &&
      (name_end != kNameEndUnknown || line.find('=') != std::string_view::npos)) {
    sink_.Entry(line, name_end);
    return;
  }
  if (stray_.count++ == 0) stray_.first.assign(line.substr(0, kKeptBytes));
}

std::string StrayLines::Warning(TextEncoding text) const {
  if (count == 0) return {};
  // Cut between characters, never inside a double-byte one or a UTF-8
  // sequence.
  std::size_t shown = 0;
  while (shown < first.size()) {
    const std::size_t length = CharacterLength(first, shown, text);
    if (shown + length > kShownBytes) break;
    shown += length;
  }
  std::string warning;
  if (count == 1) {
    warning += "1 line without \"=\" was skipped: \"";
  } else {
    warning += std::to_string(count);
    warning += " lines without \"=\" were skipped, the first: \"";
  }
  // A line joined from continuations holds line feeds; the warning stays one line.
  for (std::size_t at = 0; at < shown; ++at) {
    const char c = first[at];
    warning += static_cast<unsigned char>(c) < ' ' ? ' ' : c;
  }
  if (shown < first.size()) warning += "...";
  warning += '"';
  return warning;
}

}  // namespace kalvoren
