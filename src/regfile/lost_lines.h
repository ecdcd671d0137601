// Which lines of a decoded REG file lost a character to the code page, told
// to the stages after the line cutter while they handle each line, so that
// the losses can be counted by key and by value. Lines are numbered from 0
// in the order the cutter hands them over.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "regfile/line_cutter.h"

namespace kalvoren {

class LineLosses {
 public:
  // Line `line` (at or after every line marked before) lost a character.
  void Mark(std::size_t line);
  // The number of lines handed over so far: the number the next line gets.
  [[nodiscard]] std::size_t Lines() const { return lines_; }

  // True while the line being handled lost a character.
  [[nodiscard]] bool LineLost() const { return line_lost_; }
  // True while the entry that ends with the line being handled lost a
  // character in any of its lines: the lines a backslash at their end joins
  // to it count with it.
  [[nodiscard]] bool EntryLost() const { return entry_lost_; }

  // Called around the handling of each line. Nearly every line of a file
  // lost nothing and follows one that lost nothing: it costs two tests.
  void BeginLine(std::string_view line) {
    if (lines_ >= next_lost_ || entry_lost_) BeginMarkedLine(line);
  }
  void EndLine() {
    ++lines_;
    line_lost_ = false;
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  void BeginMarkedLine(std::string_view line);

  std::vector<std::size_t> marked_;  // in order; those before next_mark_ are past
  std::size_t next_mark_ = 0;
  std::size_t next_lost_ = kNone;  // marked_[next_mark_], or kNone past the last mark
  std::size_t lines_ = 0;
  bool line_lost_ = false;
  bool entry_lost_ = false;
  bool continued_ = false;  // the line before ended with a backslash
};

// Hands each line on to `next`, with `losses` telling about it meanwhile.
class LineLossTagger : public LineSink {
 public:
  LineLossTagger(LineLosses& losses, LineSink& next) : losses_(losses), next_(next) {}

  void Line(std::string_view line) override;

 private:
  LineLosses& losses_;
  LineSink& next_;
};

}  // namespace kalvoren
