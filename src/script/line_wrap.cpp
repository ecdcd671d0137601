#include "script/line_wrap.h"

#include <vector>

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

// A character that may end a piece: a printable ASCII character that neither
// starts an escape nor continues one.
bool MayEndPiece(char c) {
  return c > ' ' && c < 0x7F && c != '\\' && c != '$';
}

// A character that may start the next piece: printable ASCII, no blank
// (makensis would drop it), and nothing that begins a line of its own kind.
bool MayStartPiece(char c) {
  return c > ' ' && c < 0x7F && c != ';' && c != '#' && c != '!';
}

// Where a cut may fall: before position p when `cut[p]` is set.
std::vector<bool> CutPoints(std::string_view line) {
  std::vector<bool> cut(line.size() + 1, false);
  bool after_plain = false;  // the character before `at` may end a piece
  for (std::size_t at = 0; at < line.size();) {
    const char c = line[at];
    cut[at] = at != 0 && after_plain && MayStartPiece(c);
    std::size_t length = 1;
    if (c == '$') {
      length = DollarSequenceLength(line, at);
    } else {
      // The code page's steps keep a double-byte character whole. The script
      // stream is not told the run's text; in UTF-8, which holds no ASCII
      // byte inside a character, these steps can only skip a cut point that
      // a lead byte's step passes over, never cut inside a character.
      length = CharacterLength(line, at, TextEncoding::Ansi);
    }
    after_plain = length == 1 && MayEndPiece(c);
    at += length;
  }
  return cut;
}

}  // namespace

bool AppendWrapped(std::string_view line, std::size_t longest, std::string& out) {
  if (line.size() <= longest || longest < 2) {
    out += line;
    return line.size() <= longest;
  }
  const std::vector<bool> cut = CutPoints(line);
  bool fits = true;
  std::size_t start = 0;
  while (line.size() - start > longest) {
    // The piece and its backslash fit in `longest` bytes.
    std::size_t at = start + longest - 1;
    while (at > start && !cut[at]) --at;
    if (at == start) {
      // No place to cut within reach: the piece runs on to the next place,
      // longer than makensis reads, and the rest is cut as usual.
      fits = false;
      at = start + longest;
      while (at < line.size() && !cut[at]) ++at;
      if (at == line.size()) break;
    }
    out += line.substr(start, at - start);
    out += "\\\n";
    start = at;
  }
  out += line.substr(start);
  return fits;
}

}  // namespace kalvoren
