// Finding the bytes of a small set in a run of text, up to 32 bytes a step.
// The reading stages use it for the bytes they stop at (line breaks, quotes,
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
// MatchMask into a few vector compares, and the flags, read as words, are
// tested together and packed into one bit each only when one is set.
// Elsewhere (the 32-bit build runs on any x86, without vector registers) the
// flags are gathered one byte at a time, and callers may prefer other means.
#if defined(__SSE2__) || defined(__ARM_NEON)
inline constexpr bool kFindsByBlocks = std::endian::native == std::endian::little;
#else
inline constexpr bool kFindsByBlocks = false;
#endif

namespace byte_search_detail {

// The flags of a word whose bytes are 0 or 1, one bit each: the product
// gathers bit 0 of byte j into bit 56 + j, with no two terms meeting.
inline std::uint32_t Pack(std::uint64_t flags) {
  return static_cast<std::uint32_t>((flags * 0x0102040810204080ULL) >> 56);
}

// The flags (0 or 1) of the `Size` bytes at `at` as words, and whether any
// is set. The halves' flags are joined first, so that a block without any
// is told by one test of two words.
template <std::size_t Size, typename Match>
inline bool Flags(const char* at, Match match, std::uint64_t (&words)[Size / 8]) {
  unsigned char flags[Size];
  for (std::size_t i = 0; i < Size; ++i) {
    flags[i] = static_cast<unsigned char>(match(static_cast<unsigned char>(at[i])));
  }
  unsigned char any[16];
  for (std::size_t i = 0; i < 16; ++i) any[i] = flags[i] | flags[Size - 16 + i];
  std::uint64_t joined[2];
  std::memcpy(joined, any, sizeof joined);
  std::memcpy(words, flags, Size);
  return (joined[0] | joined[1]) != 0;
}

// Bit i tells whether `match` picks at[i], for the `Size` bytes at `at`.
template <std::size_t Size, typename Match>
inline std::uint32_t MatchMask(const char* at, Match match) {
  static_assert(Size == 16 || Size == 32);
  std::uint32_t mask = 0;
  if constexpr (kFindsByBlocks) {
    std::uint64_t words[Size / 8];
    if (!Flags<Size>(at, match, words)) return 0;
    for (std::size_t k = 0; k < Size / 8; ++k) mask |= Pack(words[k]) << (8 * k);
  } else {
    for (std::size_t i = 0; i < Size; ++i) {
      if (match(static_cast<unsigned char>(at[i]))) mask |= std::uint32_t{1} << i;
    }
  }
  return mask;
}

}  // namespace byte_search_detail

// The bytes that `match` picks among the next bytes of a range, 32 or fewer:
// bit i of `mask` stands for at[i]; the span covers the bytes up to `end`.
struct MatchSpan {
  const char* at;
  const char* end;
  std::uint32_t mask;
};

// The span from `next` on, before `end`, `next` != `end`. The bytes from
// `floor` to `next` may be read as well, and are passed over: with them the
// last bytes of a range are read as one block that ends at `end`, not one by
// one.
template <typename Match>
inline MatchSpan NextSpan(const char* floor, const char* next, const char* end, Match match) {
  using byte_search_detail::MatchMask;
  const std::ptrdiff_t left = end - next;
  if (left >= 32) return {next, next + 32, MatchMask<32>(next, match)};
  if (end - floor >= 32) {
    const char* const at = end - 32;
    return {at, end, MatchMask<32>(at, match) & (~std::uint32_t{0} << (next - at))};
  }
  if (left >= 16) return {next, next + 16, MatchMask<16>(next, match)};
  if (end - floor >= 16) {
    const char* const at = end - 16;
    return {at, end, MatchMask<16>(at, match) & (~std::uint32_t{0} << (next - at))};
  }
  std::uint32_t mask = 0;
  for (std::ptrdiff_t i = 0; i < left; ++i) {
    if (match(static_cast<unsigned char>(next[i]))) mask |= std::uint32_t{1} << i;
  }
  return {next, end, mask};
}

// The first byte in [next, end) that `match` picks, or `end`; `floor` as for
// NextSpan. Far from `end` the flags are read as words, without packing.
template <typename Match>
inline const char* FindFirst(const char* floor, const char* next, const char* end, Match match) {
  if constexpr (kFindsByBlocks) {
    while (end - next >= 32) {
      std::uint64_t words[4];
      if (byte_search_detail::Flags<32>(next, match, words)) {
        std::size_t word = 0;
        while (words[word] == 0) ++word;
        return next + 8 * word + static_cast<std::size_t>(std::countr_zero(words[word])) / 8;
      }
      next += 32;
    }
  }
  while (next != end) {
    const MatchSpan span = NextSpan(floor, next, end, match);
    if (span.mask != 0) return span.at + std::countr_zero(span.mask);
    next = span.end;
  }
  return end;
}

}  // namespace kalvoren
