#include "regfile/lost_lines.h"

#include "regfile/reg_preprocessor.h"

namespace kalvoren {

void LineLosses::Mark(std::size_t line) {
  if (marked_.empty() || marked_.back() != line) marked_.push_back(line);
}

void LineLosses::BeginLine(std::string_view line) {
  while (!marked_.empty() && marked_.front() < lines_) marked_.pop_front();
  line_lost_ = !marked_.empty() && marked_.front() == lines_;
  // The continuation joiner joins a line that ends with a backslash (after
  // trimming) to the next; the loss of any of them is the joined entry's.
  if (!continued_) entry_lost_ = false;
  entry_lost_ = entry_lost_ || line_lost_;
  const std::string_view trimmed = TrimBlanks(line);
  continued_ = !trimmed.empty() && trimmed.back() == '\\';
}

void LineLosses::EndLine() {
  ++lines_;
  line_lost_ = false;
}

void LineLossTagger::Line(std::string_view line) {
  losses_.BeginLine(line);
  next_.Line(line);
  losses_.EndLine();
}

}  // namespace kalvoren
