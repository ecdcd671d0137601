// Finding the first byte of a small set in a run of text, several bytes a
// step. The reading stages use it for the bytes they stop at (line breaks,
// quotes, dollar signs), which are rare beside the bytes they pass over.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kalvoren {

namespace byte_search_detail {

// The place of the first nonzero byte in `flags`, a block of one-byte flags
// read as a word; `flags` is not zero.
inline int FirstFlag(std::uint64_t flags) {
  if constexpr (std::endian::native == std::endian::little) {
    return std::countr_zero(flags) / 8;
  } else {
    return std::countl_zero(flags) / 8;
  }
}

// The flags of the `Size` bytes at `at`, as Size / 8 words.
template <std::size_t Size, typename Match>
inline void Flags(const char* at, Match match, std::uint64_t (&words)[Size / 8]) {
  unsigned char flags[Size];
  for (std::size_t i = 0; i < Size; ++i)
    flags[i] = static_cast<unsigned char>(match(static_cast<unsigned char>(at[i])));
  std::memcpy(words, flags, sizeof flags);
}

}  // namespace byte_search_detail

// The first byte from `next` on, before `end`, for which `match` holds, or
// `end`. `match` is a plain test of one byte (comparisons with constants),
// so that the compiler can apply it to a whole block at once.
template <typename Match>
inline const char* FindFirst(const char* next, const char* end, Match match) {
  using byte_search_detail::FirstFlag;
  using byte_search_detail::Flags;
#if defined(__SSE2__) || defined(__ARM_NEON)
  // Where the compiler has 16-byte vector registers it turns the flag loops
  // into a few vector compares; the flags read as words then give the place
  // of the first match directly.
  while (end - next >= 16) {
    std::uint64_t words[2];
    Flags<16>(next, match, words);
    if (words[0] != 0) return next + FirstFlag(words[0]);
    if (words[1] != 0) return next + 8 + FirstFlag(words[1]);
    next += 16;
  }
  if (end - next >= 8) {
    std::uint64_t words[1];
    Flags<8>(next, match, words);
    if (words[0] != 0) return next + FirstFlag(words[0]);
    next += 8;
  }
#else
  // Without vector registers (the 32-bit build runs on any x86), four bytes
  // a step, so that the loop's own cost is paid once for four.
  while (end - next >= 4 &&
         !(match(static_cast<unsigned char>(next[0])) | match(static_cast<unsigned char>(next[1])) |
           match(static_cast<unsigned char>(next[2])) |
           match(static_cast<unsigned char>(next[3])))) {
    next += 4;
  }
#endif
  while (next != end && !match(static_cast<unsigned char>(*next))) ++next;
  return next;
}

}  // namespace kalvoren
