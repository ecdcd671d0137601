#include "regfile/line_cutter.h"

#include <cstdint>
#include <cstring>

#include "regfile/byte_search.h"

namespace kalvoren {
namespace {

// A lambda rather than a function, so that the block search inlines it. The
// comparisons are added (at most one holds) so that the compiler applies
// them to a whole block rather than turning them into a bit-table lookup.
constexpr auto EndsLine = [](unsigned char c) { return (c == '\r') + (c == '\n') + (c == '\0'); };

// The first character from `next` that ends a line, or `end`.
const char* FindLineEnd(const char* next, const char* end) {
#if defined(__SSE2__) || defined(__ARM_NEON)
  return FindFirst(next, end, EndsLine);
#else
  // Without vector registers: eight bytes at a time are skipped while none of
  // them lies below 14 (the classic test for a byte below a bound in a word),
  // since CR, LF and NUL all lie there and other such bytes are rare.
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
#endif
}

}  // namespace

void LineCutter::WholeLines::LinePiece(std::string_view piece, PieceEnd end) {
  if (end == PieceEnd::LineEnds && partial_.empty()) {
    sink_->Line(piece);
    return;
  }
  partial_ += piece;
  if (end == PieceEnd::LineEnds) {
    sink_->Line(partial_);
    partial_.clear();
  }
}

void LineCutter::Piece(const char* begin, const char* end, PieceEnd piece_end) {
  if (lines_ != nullptr && !open_ && piece_end == PieceEnd::LineEnds) {
    // A line within one piece goes straight to a sink of whole lines.
    lines_->Line(std::string_view(begin, static_cast<std::size_t>(end - begin)));
    return;
  }
  pieces_.LinePiece(std::string_view(begin, static_cast<std::size_t>(end - begin)), piece_end);
  open_ = piece_end == PieceEnd::LineGoesOn;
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
    const char* stop = FindLineEnd(next, end);
    if (stop == end) {
      Piece(next, end, PieceEnd::LineGoesOn);
      return;
    }
    if (*stop == '\0') {
      // The text ends here: what precedes the NUL is its last line.
      if (stop != next || open_) Piece(next, stop, PieceEnd::LineEnds);
      ended_ = true;
      return;
    }
    Piece(next, stop, PieceEnd::LineEnds);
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
  if (open_) Piece(nullptr, nullptr, PieceEnd::LineEnds);
  ended_ = true;
}

}  // namespace kalvoren
