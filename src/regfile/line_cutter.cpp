#include "regfile/line_cutter.h"

namespace kalvoren {
namespace {

// CR, LF and NUL all lie at or below CR, so one comparison rejects almost
// every ordinary character.
inline bool EndsLine(char c) {
  return static_cast<unsigned char>(c) <= '\r' && (c == '\r' || c == '\n' || c == '\0');
}

}  // namespace

void LineCutter::Emit(const char* begin, const char* end) {
  if (partial_.empty()) {
    sink_.Line(std::string_view(begin, static_cast<std::size_t>(end - begin)));
    return;
  }
  partial_.append(begin, end);
  sink_.Line(partial_);
  partial_.clear();
}

void LineCutter::Feed(std::string_view piece) {
  if (ended_ || piece.empty()) return;
  const char* next = piece.data();
  const char* const end = next + piece.size();
  if (after_cr_) {
    after_cr_ = false;
    if (*next == '\n') ++next;
  }
  while (next != end) {
    const char* stop = next;
    while (stop != end && !EndsLine(*stop)) ++stop;
    if (stop == end) {
      partial_.append(next, end);
      return;
    }
    if (*stop == '\0') {
      // The text ends here: what precedes the NUL is its last line.
      if (stop != next || !partial_.empty()) Emit(next, stop);
      ended_ = true;
      return;
    }
    Emit(next, stop);
    next = stop + 1;
    if (*stop == '\r') {
      if (next == end) {
        after_cr_ = true;
      } else if (*next == '\n') {
        ++next;
      }
    }
  }
}

void LineCutter::Finish() {
  if (!partial_.empty()) {
    sink_.Line(partial_);
    partial_.clear();
  }
  ended_ = true;
}

}  // namespace kalvoren
