#include "regfile/reading/line_cutter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "regfile/reading/byte_search.h"

namespace kalvoren {
namespace {

// CR, LF and NUL lie below 14, where only a few rare control characters lie
// beside them, so the search tests that one bound and checks the byte it
// finds.
constexpr auto kBelow14 = [](unsigned char c) { return c < 14; };

// The first character from `next` on that is below 14, or `end`, eight
// bytes a step with the classic test for a byte below a bound in a word:
// for builds without block masks, where packing a mask costs a step a byte.
[[maybe_unused]] const char* FindBelow14(const char* next, const char* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  while (end - next >= 8) {
    std::uint64_t word;
    std::memcpy(&word, next, sizeof word);
    if (((word - kOnes * 14) & ~word & kHighs) != 0) break;
    next += 8;
  }
  while (next != end && static_cast<unsigned char>(*next) >= 14) ++next;
  return next;
}

bool HoldsMoreThanBlanks(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) > ' '; });
}

}  // namespace

// Defined before the cutting loop and inline: it runs after every line
// break.
inline const char* LineCutter::AfterBreak(const char* stop, unsigned char c, const char* end) {
  const char* next = stop + 1;
  if (c == '\r') {
    if (next == end) {
      after_cr_ = true;
    } else if (*next == '\n') {
      ++next;
    }
  }
  return next;
}

LineLoss LineCutter::LostBefore(const char* stop) {
  if (lost_at_ >= stop) return LineLoss::Kept;
  lost_at_ = piece_end_;
  while (lost_next_ != lost_end_) {
    const char* const at = lost_base_ + *lost_next_++;
    if (at >= stop) {
      lost_at_ = at;
      break;
    }
  }
  return LineLoss::Lost;
}

void LineCutter::SlowLine(const char* line, const char* stop) {
  const LineLoss loss = LostBefore(stop);
  if (open_) {
    partial_.append(line, stop);
    sink_.Line(partial_, partial_lost_ ? LineLoss::Lost : loss);
    partial_.clear();
    partial_lost_ = false;
    open_ = false;
  } else {
    sink_.Line(std::string_view(line, static_cast<std::size_t>(stop - line)), loss);
  }
  fast_before_ = lost_at_;
}

void LineCutter::LineGoesOn(const char* line, const char* end) {
  if (LostBefore(end) == LineLoss::Lost) partial_lost_ = true;
  partial_.append(line, end);
  open_ = true;
}

// Each line end is searched from where the line begins, with block masks
// where the build has them, else a word a step. Nearly every line lies
// within the piece and lost nothing: it goes straight to the sink, at the
// cost of one test.
void LineCutter::Feed(std::string_view piece, std::span<const std::size_t> lost) {
  if (ended_ || piece.empty()) return;
  const char* next = piece.data();
  const char* const end = next + piece.size();
  if (after_cr_) {
    after_cr_ = false;
    if (*next == '\n') ++next;
  }
  // Past the last lost character, lost_at_ is `end`, which no line passes.
  piece_end_ = end;
  lost_base_ = piece.data();
  lost_next_ = lost.data();
  lost_end_ = lost.data() + lost.size();
  lost_at_ = lost.empty() ? end : lost_base_ + *lost_next_++;
  fast_before_ = open_ ? lost_base_ : lost_at_;

  const char* line = next;  // where the line being cut begins
  const auto at_stop = [&](const char* stop) {
    const auto c = static_cast<unsigned char>(*stop);
    if (c != '\r' && c != '\n') {
      if (c != '\0') return true;  // another control character
      // The text ends here: what precedes the NUL is its last line.
      if (stop != line || open_) SlowLine(line, stop);
      ended_ = true;
      return false;
    }
    if (stop < fast_before_) {
      sink_.Line(std::string_view(line, static_cast<std::size_t>(stop - line)), LineLoss::Kept);
    } else {
      SlowLine(line, stop);
    }
    line = AfterBreak(stop, c, end);
    return true;
  };
  if constexpr (kFindsByBlocks) {
    for (const char* from = next;;) {
      const char* const stop = FindFirst(piece.data(), from, end, kBelow14);
      if (stop == end) break;
      if (!at_stop(stop)) return;
      // Past another control character, or past the line break.
      from = stop + 1 > line ? stop + 1 : line;
    }
  } else {
    for (const char* from = next; from != end;) {
      const char* const stop = FindBelow14(from, end);
      if (stop == end) break;
      if (!at_stop(stop)) return;
      from = stop + 1 > line ? stop + 1 : line;
    }
  }
  if (line != end) LineGoesOn(line, end);
}

void LineCutter::Finish() {
  if (open_ && !ended_) {
    ended_in_line_ = HoldsMoreThanBlanks(partial_);
    sink_.Line(partial_, partial_lost_ ? LineLoss::Lost : LineLoss::Kept);
    partial_.clear();
    open_ = false;
  }
  ended_ = true;
}

}  // namespace kalvoren
