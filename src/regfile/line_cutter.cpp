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

// The first character from `next` on that ends a line, or `end`; the text
// from `floor` on may be read. CR, LF and NUL lie below 14, where only a few
// rare control characters lie beside them, so the search tests that one
// bound and checks the byte it finds.
const char* FindLineEnd(const char* floor, const char* next, const char* end) {
  if constexpr (kFindsByBlocks) {
    constexpr auto kBelow14 = [](unsigned char c) { return c < 14; };
    for (;;) {
      next = FindFirst(floor, next, end, kBelow14);
      if (next == end || EndsLine(static_cast<unsigned char>(*next))) return next;
      ++next;
    }
  } else {
    // Eight bytes a step, with the classic test for a byte below a bound in
    // a word.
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
}

// What the search for a sink of marked lines picks: the bytes below 14, as
// above, and the marks.
constexpr auto kBelow14OrMark = [](unsigned char c) {
  return (c < 14) + (c == '"') + (c == ';') + (c == '$');
};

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
  if (marked_ != nullptr) {
    CutMarked(piece.data(), next, end);
    return;
  }
  while (next != end) {
    const char* const stop = FindLineEnd(piece.data(), next, end);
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
    if (open_) {
      Piece(next, stop, PieceEnd::LineEnds);
    } else {
      // A line within this piece, as nearly every line is.
      const std::string_view line(next, static_cast<std::size_t>(stop - next));
      if (lines_ != nullptr) {
        lines_->Line(line);
      } else {
        pieces_.LinePiece(line, PieceEnd::LineEnds);
      }
    }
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
      line = stop + 1;
      if (c == '\r') {
        if (line == end) {
          after_cr_ = true;
        } else if (*line == '\n') {
          ++line;
        }
      }
    }
  }
  if (line != end) Piece(line, end, PieceEnd::LineGoesOn);
}

void LineCutter::Finish() {
  if (open_) Piece(nullptr, nullptr, PieceEnd::LineEnds);
  ended_ = true;
}

}  // namespace kalvoren
