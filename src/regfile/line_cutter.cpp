#include "regfile/line_cutter.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "regfile/byte_search.h"

namespace kalvoren {
namespace {

inline bool EndsLine(unsigned char c) {
  return c == '\r' || c == '\n' || c == '\0';
}

// CR, LF and NUL lie below 14, where only a few rare control characters lie
// beside them, so the search tests that one bound and checks the byte it
// finds.
constexpr auto kBelow14 = [](unsigned char c) { return c < 14; };

// The first character from `next` on that ends a line, or `end`, eight
// bytes a step with the classic test for a byte below a bound in a word:
// for builds without block masks, where packing a mask costs a step a byte.
[[maybe_unused]] const char* FindLineEnd(const char* next, const char* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  while (end - next >= 8) {
    std::uint64_t word;
    std::memcpy(&word, next, sizeof word);
    if (((word - kOnes * 14) & ~word & kHighs) != 0) break;
    next += 8;
  }
  while (next != end && !EndsLine(static_cast<unsigned char>(*next))) ++next;
  return next;
}

// What the search for a sink of marked lines picks: the bytes below 14, as
// above, and the marks.
constexpr auto kBelow14OrMark = [](unsigned char c) {
  return (c < 14) + (c == '"') + (c == ';') + (c == '$');
};

}  // namespace

// Defined before the two cutting loops and inline: it runs after every
// line break.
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

void LineCutter::Piece(const char* begin, const char* end, PieceEnd piece_end) {
  marked_->LinePiece(std::string_view(begin, static_cast<std::size_t>(end - begin)), piece_end);
  open_ = piece_end == PieceEnd::LineGoesOn;
}

void LineCutter::Feed(std::string_view piece, std::span<const std::size_t> lost) {
  if (ended_ || piece.empty()) return;
  const char* next = piece.data();
  const char* const end = next + piece.size();
  if (after_cr_) {
    after_cr_ = false;
    if (*next == '\n') ++next;
  }
  if (marked_ != nullptr) {
    CutMarked(piece.data(), next, end);
    return;
  }
  // Past the last lost character, lost_at_ is `end`, which no line passes.
  piece_end_ = end;
  lost_base_ = piece.data();
  lost_next_ = lost.data();
  lost_end_ = lost.data() + lost.size();
  lost_at_ = lost.empty() ? end : lost_base_ + *lost_next_++;
  NoteFastLines();
  CutLines(piece.data(), next, end);
}

void LineCutter::NoteFastLines() {
  const bool watching = losses_ != nullptr && losses_->EntryLost();
  fast_before_ = open_ || watching ? lost_base_ : lost_at_;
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

void LineCutter::Hand(std::string_view line, LineLoss loss) {
  if (loss == LineLoss::Kept && (losses_ == nullptr || !losses_->EntryLost())) {
    lines_->Line(line);
    return;
  }
  losses_->BeginLine(line, loss);
  lines_->Line(line);
  losses_->EndLine();
}

void LineCutter::SlowLine(const char* line, const char* stop) {
  const LineLoss loss = LostBefore(stop);
  if (open_) {
    partial_.append(line, stop);
    Hand(partial_, partial_lost_ ? LineLoss::Lost : loss);
    partial_.clear();
    partial_lost_ = false;
    open_ = false;
  } else {
    Hand(std::string_view(line, static_cast<std::size_t>(stop - line)), loss);
  }
  NoteFastLines();
}

void LineCutter::LineGoesOn(const char* line, const char* end) {
  if (LostBefore(end) == LineLoss::Lost) partial_lost_ = true;
  partial_.append(line, end);
  open_ = true;
}

// Each line end is searched from where the line begins, with block masks
// where the build has them (their flags read as words, not packed: lines
// are short, and packing a block's mask costs more than reading the next
// line's first block again), else a word a step. Nearly every line lies within the piece, lost
// nothing and follows an entry that lost nothing: it goes straight to the sink, at the cost of one
// test.
void LineCutter::CutLines(const char* floor, const char* next, const char* end) {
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
      lines_->Line(std::string_view(line, static_cast<std::size_t>(stop - line)));
    } else {
      SlowLine(line, stop);
    }
    line = AfterBreak(stop, c, end);
    return true;
  };
  if constexpr (kFindsByBlocks) {
    for (const char* from = next;;) {
      const char* const stop = FindFirst(floor, from, end, kBelow14);
      if (stop == end) break;
      if (!at_stop(stop)) return;
      // Past another control character, or past the line break.
      from = stop + 1 > line ? stop + 1 : line;
    }
  } else {
    while (line != end) {
      const char* const stop = FindLineEnd(line, end);
      if (stop == end) break;
      if (!at_stop(stop)) return;
    }
  }
  if (line != end) LineGoesOn(line, end);
}

// One pass finds the line ends and the marks together: each block of up to
// 32 bytes yields a mask of both, and its bits are taken in order, the marks
// gathered for the line they lie in, a line end handing that line on. A
// line that began in an earlier piece goes on as a piece, and the marks of
// an unfinished line are dropped: the sink reads pieces by itself.
void LineCutter::CutMarked(const char* floor, const char* next, const char* end) {
  const char* line = next;  // where the line being cut begins
  marks_.clear();
  for (const char* at = next; at != end;) {
    const MatchSpan span = NextSpan(floor, at, end, kBelow14OrMark);
    at = span.end;
    for (std::uint32_t mask = span.mask; mask != 0; mask &= mask - 1) {
      const char* const stop = span.at + std::countr_zero(mask);
      const auto c = static_cast<unsigned char>(*stop);
      if (c >= 14) {
        marks_.push_back(stop);
        continue;
      }
      // Another control character, or the LF of a CR LF already passed.
      if (!EndsLine(c) || stop < line) continue;
      if (c != '\0' || stop != line || open_) {
        if (open_) {
          Piece(line, stop, PieceEnd::LineEnds);
        } else {
          marked_->MarkedLine(std::string_view(line, static_cast<std::size_t>(stop - line)),
                              marks_);
        }
      }
      if (c == '\0') {
        ended_ = true;  // the text ends here
        return;
      }
      marks_.clear();
      line = AfterBreak(stop, c, end);
    }
  }
  if (line != end) Piece(line, end, PieceEnd::LineGoesOn);
}

void LineCutter::Finish() {
  if (open_) {
    if (marked_ != nullptr) {
      Piece(nullptr, nullptr, PieceEnd::LineEnds);
    } else {
      Hand(partial_, partial_lost_ ? LineLoss::Lost : LineLoss::Kept);
      partial_.clear();
      open_ = false;
    }
  }
  ended_ = true;
}

}  // namespace kalvoren
