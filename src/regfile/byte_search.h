// Finding the bytes of a small set in a run of text, 16 bytes a step. The
// reading stages use it for the bytes they stop at (line breaks, quotes,
// dollar signs), which are rare beside the bytes they pass over.
//
// A byte test `match` is a plain test of one byte: comparisons with
// constants, joined by "+" when at most one can hold (the compiler turns
// "||" into a bit-table lookup, which it cannot apply to a block).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kalvoren {

// Where the compiler has 16-byte vector registers it turns the flag loop of
// MatchBlock into a few vector compares; the flags, read as two words, then
// give the place of the first match with one count of trailing zeros.
// Elsewhere (the 32-bit build runs on any x86, without vector registers) the
// same loop is plain byte compares, and callers may prefer other means.
#if defined(__SSE2__) || defined(__ARM_NEON)
inline constexpr bool kFindsByBlocks = true;
#else
inline constexpr bool kFindsByBlocks = false;
#endif

// The bytes that `match` picks among the next 16 or fewer bytes of a range.
class MatchBlock {
 public:
  // The block from `next` on, before `end`, `next` != `end`. The bytes from
  // `floor` to `next` may be read as well, and are passed over: with them
  // the last few bytes of a range are read as one block that ends at `end`,
  // not one by one.
  template <typename Match>
  MatchBlock(const char* floor, const char* next, const char* end, Match match) {
    if (end - next >= 16) {
      at_ = next;
      end_ = next + 16;
      Flags(match);
    } else if (kFindsByBlocks && end - floor >= 16) {
      at_ = end - 16;
      end_ = end;
      Flags(match);
      const auto skip = static_cast<unsigned>(next - at_);  // 1 to 15
      low_ = skip >= 8 ? 0 : low_ & (~std::uint64_t{0} << (8 * skip));
      if (skip > 8) high_ &= ~std::uint64_t{0} << (8 * (skip - 8));
    } else {
      at_ = next;
      end_ = end;
      unsigned char flags[16] = {};
      for (std::size_t i = 0; next + i != end; ++i) {
        flags[i] = static_cast<unsigned char>(match(static_cast<unsigned char>(next[i])));
      }
      Read(flags);
    }
  }

  [[nodiscard]] bool Empty() const { return (low_ | high_) == 0; }
  // The first byte picked; the block is not empty.
  [[nodiscard]] const char* First() const {
    return at_ + (low_ != 0 ? Place(low_) : 8 + Place(high_));
  }
  // Passes over the first byte picked; the block is not empty.
  void DropFirst() {
    if (low_ != 0) {
      low_ &= low_ - 1;  // each flag is one bit, the lowest of its byte
    } else {
      high_ &= high_ - 1;
    }
  }
  // The end of the bytes the block covers: where the next one begins.
  [[nodiscard]] const char* End() const { return end_; }

 private:
  template <typename Match>
  void Flags(Match match) {
    unsigned char flags[16];
    for (std::size_t i = 0; i < 16; ++i) {
      flags[i] = static_cast<unsigned char>(match(static_cast<unsigned char>(at_[i])));
    }
    Read(flags);
  }
  void Read(const unsigned char (&flags)[16]) {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&low_, flags, 8);
      std::memcpy(&high_, flags + 8, 8);
    } else {
      low_ = 0;
      high_ = 0;
      for (std::size_t i = 0; i < 8; ++i) {
        low_ |= std::uint64_t{flags[i]} << (8 * i);
        high_ |= std::uint64_t{flags[8 + i]} << (8 * i);
      }
    }
  }
  static std::size_t Place(std::uint64_t flags) {
    return static_cast<std::size_t>(std::countr_zero(flags)) / 8;
  }

  const char* at_;
  const char* end_;
  std::uint64_t low_;
  std::uint64_t high_;
};

// The first byte in [next, end) that `match` picks, or `end`; `floor` as for
// MatchBlock. Far from `end` it reads 32 bytes a step, for long runs with
// no such byte (the line breaks in a chunk of text).
template <typename Match>
inline const char* FindFirst(const char* floor, const char* next, const char* end, Match match) {
  if constexpr (kFindsByBlocks) {
    while (end - next >= 32) {
      unsigned char flags[32];
      for (std::size_t i = 0; i < 32; ++i) {
        flags[i] = static_cast<unsigned char>(match(static_cast<unsigned char>(next[i])));
      }
      std::uint64_t words[4];
      std::memcpy(words, flags, sizeof words);
      if ((words[0] | words[1] | words[2] | words[3]) != 0) {
        std::size_t word = 0;
        while (words[word] == 0) ++word;
        return next + 8 * word + static_cast<std::size_t>(std::countr_zero(words[word])) / 8;
      }
      next += 32;
    }
  }
  while (next != end) {
    const MatchBlock block(floor, next, end, match);
    if (!block.Empty()) return block.First();
    next = block.End();
  }
  return end;
}

}  // namespace kalvoren
