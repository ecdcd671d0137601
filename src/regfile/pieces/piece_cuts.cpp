#include "regfile/pieces/piece_cuts.h"

namespace kalvoren {
namespace {

// The text's code units: bytes, or UTF-16LE units of two bytes.
struct ByteUnits {
  std::string_view bytes;
  [[nodiscard]] std::size_t Size() const { return bytes.size(); }
  [[nodiscard]] unsigned operator[](std::size_t at) const {
    return static_cast<unsigned char>(bytes[at]);
  }
};

struct Utf16Units {
  std::string_view bytes;
  [[nodiscard]] std::size_t Size() const { return bytes.size() / 2; }
  [[nodiscard]] unsigned operator[](std::size_t at) const {
    return static_cast<unsigned char>(bytes[2 * at]) |
           static_cast<unsigned>(static_cast<unsigned char>(bytes[2 * at + 1])) << 8;
  }
};

// Blank and comment lines between a key line and the line before them are
// looked through up to this many units: a cut is not worth a long search.
constexpr std::size_t kLookBack = 4096;

bool IsBreak(unsigned unit) {
  return unit == '\r' || unit == '\n';
}
bool IsBlank(unsigned unit) {
  return unit == ' ' || unit == '\t';
}

// Whether the line [start, end) could leave a hex list open: a backslash
// followed by nothing but blanks (any control character taken for one, to
// be safe) and, maybe, a comment.
template <typename Units>
bool MayContinue(const Units& units, std::size_t start, std::size_t end) {
  for (std::size_t at = start; at < end; ++at) {
    if (units[at] != '\\') continue;
    std::size_t next = at + 1;
    while (next < end && units[next] <= ' ') ++next;
    if (next == end || units[next] == ';') return true;
  }
  return false;
}

// Whether a key line that begins at `at` (a line start) is a place to cut.
template <typename Units>
bool IsCut(const Units& units, std::size_t at) {
  const std::size_t size = units.Size();
  // The key line: "[", a character that is no blank, then "]" before the
  // line ends, and its end within the text.
  if (at + 1 >= size) return false;
  const unsigned second = units[at + 1];
  if (IsBlank(second) || IsBreak(second) || second == 0) return false;
  bool closed = false;
  std::size_t end = at + 1;
  for (; end < size; ++end) {
    const unsigned unit = units[end];
    if (IsBreak(unit) || unit == 0) break;
    if (unit == ']') closed = true;
  }
  if (!closed || end == size) return false;
  // The line before, blank and comment lines passed over.
  std::size_t line_end = at;
  const std::size_t limit = at > kLookBack ? at - kLookBack : 0;
  while (line_end > limit) {
    while (line_end > limit && IsBreak(units[line_end - 1])) --line_end;
    std::size_t line_start = line_end;
    while (line_start > limit && !IsBreak(units[line_start - 1])) --line_start;
    // A line that may begin before what is looked at tells nothing sure;
    // the text's start is a line's start.
    if (line_start == limit && limit != 0) return false;
    std::size_t first = line_start;
    while (first < line_end && IsBlank(units[first])) ++first;
    if (first < line_end && units[first] != ';') {
      return !MayContinue(units, first, line_end);
    }
    line_end = line_start;
  }
  return false;
}

template <typename Units>
std::size_t LastCut(const Units& units, std::size_t from) {
  // From the end backwards: a "[" right after a line break.
  for (std::size_t at = units.Size(); at > 1 && at > from; --at) {
    const std::size_t start = at - 1;
    if (units[start] == '[' && IsBreak(units[start - 1]) && IsCut(units, start)) return start;
  }
  return std::string_view::npos;
}

}  // namespace

std::size_t LastPieceStart(std::string_view bytes, RegFileMode mode, std::size_t from) {
  if (mode == RegFileMode::Utf16) {
    const std::size_t cut = LastCut(Utf16Units{bytes}, from / 2);
    return cut == std::string_view::npos ? cut : 2 * cut;
  }
  return LastCut(ByteUnits{bytes}, from);
}

}  // namespace kalvoren
