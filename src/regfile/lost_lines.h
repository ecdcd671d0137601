// Which lines of a decoded REG file lost a character to the code page, told
// to the stages after the line cutter while they handle each line, so that
// the losses can be counted by key and by value. The line cutter, which
// knows where the lost characters lie in the text it cuts, tells it about a
// line that lost one, and about every line while the entry before may go on.
#pragma once

#include <string_view>

namespace kalvoren {

enum class LineLoss { Kept, Lost };

class LineLosses {
 public:
  // True while the line being handled lost a character.
  [[nodiscard]] bool LineLost() const { return line_lost_; }
  // True while the entry that ends with the line being handled lost a
  // character in any of its lines: the lines a backslash at their end joins
  // to it count with it. Between lines: whether the last line told of
  // belongs to an entry that lost one, so that the next line must be told of
  // too.
  [[nodiscard]] bool EntryLost() const { return entry_lost_; }

  // Called around the handling of a line that lost a character, or of any
  // line while EntryLost() holds; every other line lost nothing and follows
  // an entry that lost nothing, which leaves the state as it is.
  void BeginLine(std::string_view line, LineLoss loss);
  void EndLine() { line_lost_ = false; }

 private:
  bool line_lost_ = false;
  bool entry_lost_ = false;
  bool continued_ = false;  // the line before ended with a backslash
};

}  // namespace kalvoren
