#include "regfile/lost_lines.h"

#include "regfile/reg_preprocessor.h"

namespace kalvoren {

void LineLosses::Mark(std::size_t line) {
  if (next_mark_ == marked_.size()) {  // every mark is past: start afresh
    marked_.clear();
    next_mark_ = 0;
  }
  if (marked_.empty() || marked_.back() != line) marked_.push_back(line);
  next_lost_ = marked_[next_mark_];
}

// A line before the next mark that follows an entry that lost nothing
// leaves the state as it is (BeginLine passes over it): the entry it belongs to lost
// nothing so far, and whether it ends with a backslash matters only to an
// entry that lost a character.
void LineLosses::BeginMarkedLine(std::string_view line) {
  while (next_mark_ != marked_.size() && marked_[next_mark_] < lines_) ++next_mark_;
  next_lost_ = next_mark_ != marked_.size() ? marked_[next_mark_] : kNone;
  line_lost_ = next_lost_ == lines_;
  // The continuation joiner joins a line that ends with a backslash (after
  // trimming) to the next; the loss of any of them is the joined entry's.
  if (!continued_) entry_lost_ = false;
  entry_lost_ = entry_lost_ || line_lost_;
  if (entry_lost_) {
    const std::string_view trimmed = TrimBlanks(line);
    continued_ = !trimmed.empty() && trimmed.back() == '\\';
  }
}

void LineLossTagger::Line(std::string_view line) {
  losses_.BeginLine(line);
  next_.Line(line);
  losses_.EndLine();
}

}  // namespace kalvoren
