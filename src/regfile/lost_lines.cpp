#include "regfile/lost_lines.h"

#include "regfile/reg_preprocessor.h"

namespace kalvoren {

// A line that is not told of lost nothing and follows an entry that lost
// nothing: the entry it belongs to lost nothing so far, and whether it ends
// with a backslash matters only to an entry that lost a character.
void LineLosses::BeginLine(std::string_view line, LineLoss loss) {
  line_lost_ = loss == LineLoss::Lost;
  // The continuation joiner joins a line that ends with a backslash (after
  // trimming) to the next; the loss of any of them is the joined entry's.
  if (!continued_) entry_lost_ = false;
  entry_lost_ = entry_lost_ || line_lost_;
  if (entry_lost_) {
    const std::string_view trimmed = TrimBlanks(line);
    continued_ = !trimmed.empty() && trimmed.back() == '\\';
  }
}

}  // namespace kalvoren
