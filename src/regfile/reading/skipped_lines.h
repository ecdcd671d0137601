// The lines of a key that the registry editor's import passes over, and so
// the script too: each kind is counted and its first line kept, for one
// warning per kind at the end of the run. Blank lines, ";" comments, and the
// lines before the first key or under a key line the script cannot follow
// count for nothing.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace kalvoren {

enum class SkipKind {
  NoEquals,   // a line without "=": a "# note", a stray word, a key line without its "]"
  Malformed,  // a line with "=" that is no value the editor reads
  BrokenList  // a hex list whose continuation the next line broke; that line is passed over too
};

class SkippedLines {
 public:
  // Notes `line`, the line skipped (for BrokenList the value's first line).
  void Note(SkipKind kind, std::string_view line);

  // Adds the lines `later` noted, as if noted here after those already.
  void Append(const SkippedLines& later);

  // The warnings, one for each kind met, in the order of the kinds; each
  // shows the start of its first line, cut between characters of `text`.
  [[nodiscard]] std::vector<std::string> Warnings(TextEncoding text) const;

  // Whether any line was noted.
  [[nodiscard]] bool Any() const { return first_kind_ < kinds_.size(); }
  // The line noted first of all, with its kind, shown as the warnings show
  // it (`a malformed value line: "..."`); empty when none was.
  [[nodiscard]] std::string FirstOfAll(TextEncoding text) const;

 private:
  struct Kind {
    std::size_t count = 0;
    // The start of the first line: the part the warning shows and a few
    // bytes more, so that a line of any length costs no more memory and
    // the warning still sees that it goes on.
    std::string first;
  };
  std::array<Kind, 3> kinds_{};
  std::size_t first_kind_ = kinds_.size();  // the kind of the line noted first
};

}  // namespace kalvoren
