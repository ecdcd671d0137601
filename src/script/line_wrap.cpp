#include "script/line_wrap.h"

#include "script/text_search.h"

namespace kalvoren {
namespace {

bool IsWordCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The length of the "$" sequence at `at`, which holds a "$": "$$", "$\" and
// the character after it, "${" up to its closing brace, or "$" and the name of
// a variable; a "$" before anything else stands alone.
std::size_t DollarSequenceLength(std::string_view line, std::size_t at) {
  const std::size_t rest = line.size() - at;
  if (rest < 2) return 1;
  const char next = line[at + 1];
  if (next == '$') return 2;
  if (next == '\\') return rest >= 3 ? 3 : 2;
  if (next == '{') {
    const std::size_t close = line.find('}', at + 2);
    return close == std::string_view::npos ? 2 : close + 1 - at;
  }
  std::size_t end = at + 1;
  while (end < line.size() && IsWordCharacter(line[end])) ++end;
  return end - at;
}

// A character that may end a part: a printable ASCII character that neither
// starts an escape nor continues one.
bool MayEndPart(char c) {
  return c > ' ' && c < 0x7F && c != '\\' && c != '$';
}

// A character that may start the next part: printable ASCII, no blank
// (makensis would drop it), and nothing that begins a line of its own kind.
bool MayStartPart(char c) {
  return c > ' ' && c < 0x7F && c != ';' && c != '#' && c != '!';
}

// The places where a cut may fall, found in one pass from the line's start:
// a cut may fall before a position when the character before it may end a
// part and the character there may start one. Each call of Next gives the
// next such place, so the places are never stored.
class CutFinder {
 public:
  explicit CutFinder(std::string_view line) : line_(line) {}

  // The next cut place after the last one given, or npos when none is left.
  std::size_t Next() {
    while (at_ < line_.size()) {
      const std::size_t here = at_;
      const char c = line_[here];
      const bool cut = here != 0 && after_plain_ && MayStartPart(c);
      // The code page's steps keep a double-byte character whole. The script
      // stream is not told the run's text; in UTF-8, which holds no ASCII
      // byte inside a character, these steps can only skip a cut point that
      // a lead byte's step passes over, never cut inside a character.
      const std::size_t length = c == '$' ? DollarSequenceLength(line_, here)
                                          : CharacterLength(line_, here, TextEncoding::Ansi);
      after_plain_ = length == 1 && MayEndPart(c);
      at_ += length;
      if (cut) return here;
    }
    return std::string_view::npos;
  }

 private:
  std::string_view line_;
  std::size_t at_ = 0;
  bool after_plain_ = false;  // the character before `at_` may end a part
};

}  // namespace

bool WriteWrapped(std::string_view line, std::size_t longest,
                  const std::function<void(std::string_view)>& write) {
  if (line.size() <= longest || longest < 2) {
    write(line);
    return line.size() <= longest;
  }
  CutFinder cuts(line);
  std::size_t next_cut = cuts.Next();
  bool fits = true;
  std::size_t start = 0;
  while (line.size() - start > longest) {
    // The last cut place at which the part and its backslash fit in
    // `longest` bytes.
    const std::size_t limit = start + longest - 1;
    std::size_t at = start;
    while (next_cut != std::string_view::npos && next_cut <= limit) {
      if (next_cut > start) at = next_cut;
      next_cut = cuts.Next();
    }
    if (at == start) {
      // No place to cut within reach: the part runs on to the next place,
      // longer than makensis reads, and the rest is cut as usual.
      fits = false;
      if (next_cut == std::string_view::npos) break;
      at = next_cut;
      next_cut = cuts.Next();
    }
    write(line.substr(start, at - start));
    write("\\\n");
    start = at;
  }
  write(line.substr(start));
  return fits;
}

bool AppendWrapped(std::string_view line, std::size_t longest, std::string& out) {
  return WriteWrapped(line, longest, [&out](std::string_view part) { out += part; });
}

}  // namespace kalvoren
