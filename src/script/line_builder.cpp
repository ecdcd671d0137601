#include "script/line_builder.h"

#include <vector>

namespace kalvoren::lines {
namespace {

// Around a command that uses "$0" for a backslash (see LineBuilder::PlaceStranded): the
// variable is saved, set, and restored after the command.
constexpr std::string_view kScratchBegin = "Push $0\nStrCpy $0 \"\\\"\n";
constexpr std::string_view kScratchEnd = "Pop $0\n";

}  // namespace

void LineBuilder::EndWithCare() {
  if (dollar_pair_) {
    // From the last quoted text to the first, so that a text that grows
    // moves none of the texts still to be placed.
    for (std::size_t i = quoted_count_; i-- > 0;) {
      PlaceStranded(quoted_[i].begin, quoted_[i].end);
    }
  }
  if (!scratch_ && line_.size() - start_ <= kLongestScriptLine) {
    out_.EndLine();
    return;
  }
  const std::string line = out_.TakeLine(start_);
  if (scratch_) out_.Write(kScratchBegin);
  if (line.size() > kLongestScriptLine) {
    if (!WriteWrapped(line, kLongestScriptLine,
                      [this](std::string_view part) { out_.Write(part); })) {
      out_.NoteUnbreakableLine();
    }
  } else {
    out_.Write(line);
  }
  out_.Write("\n");
  if (scratch_) out_.Write(kScratchEnd);
}

void LineBuilder::PlaceStranded(std::size_t begin, std::size_t end) {
  const std::string_view text(line_.data() + begin, end - begin);
  std::vector<std::size_t> stranded;  // positions in `text`
  std::size_t at = 0;
  while ((at = text.find('$', at)) != std::string_view::npos) {
    if (at + 1 >= text.size() || text[at + 1] != '$') {
      ++at;  // an escape or a variable: none ends with such a backslash
      continue;
    }
    at += 2;
    if (at < text.size() && text[at] == '\\' &&
        (at + 1 == text.size() || text[at + 1] == '\'' || text[at + 1] == '`')) {
      stranded.push_back(at);
      ++at;
    }
  }
  if (stranded.empty()) return;
  scratch_ = true;
  // Each backslash becomes two characters: the text moves right, from its
  // end, part by part, so that no byte is overwritten before it moved.
  const std::size_t old_size = line_.size();
  line_.resize(old_size + stranded.size());
  char* const data = line_.data();
  std::size_t source_end = old_size;
  std::size_t target_end = line_.size();
  for (std::size_t i = stranded.size(); i-- > 0;) {
    const std::size_t backslash = begin + stranded[i];
    const std::size_t tail = source_end - (backslash + 1);
    target_end -= tail;
    std::memmove(data + target_end, data + backslash + 1, tail);
    target_end -= 2;
    data[target_end] = '$';
    data[target_end + 1] = '0';
    source_end = backslash;
  }
}

}  // namespace kalvoren::lines
