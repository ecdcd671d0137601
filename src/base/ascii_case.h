// Names compared without regard to case the way the registry's in-memory
// keys and Wine's files compare them: the letters a-z and A-Z fold to each
// other, and every other byte, the code page's own letters included, is
// compared as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kalvoren {

// The byte with a-z raised to A-Z.
[[nodiscard]] constexpr unsigned char AsciiUpper(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 'a' + 'A') : byte;
}

// Eight bytes each with the value 1, for working on eight bytes at once.
inline constexpr std::uint64_t kEachByte = 0x0101010101010101;

// Upper-cases the letters of eight ASCII bytes at once. Adding 0x80 - 'a' to
// a byte sets its top bit when it is 'a' or above, adding 0x80 - 'z' - 1 when
// it is above 'z'; no byte carries into the next, as none is above 0x7F.
[[nodiscard]] constexpr std::uint64_t UpperAsciiWord(std::uint64_t word) {
  const std::uint64_t from_a = word + kEachByte * (0x80 - 'a');
  const std::uint64_t past_z = word + kEachByte * (0x80 - 'z' - 1);
  const std::uint64_t letters = from_a & ~past_z & (kEachByte * 0x80);
  return word - (letters >> 2);  // 0x20 off each letter
}

// Below zero, zero or above zero as `a` sorts before, with or after `b`:
// unsigned bytes after AsciiUpper, so "_" and the other marks between "Z"
// and "a" sort after every letter, and a name sorts before any longer name
// that it begins. This is the order Wine writes keys and values in.
[[nodiscard]] constexpr int CompareAsciiIgnoringCase(std::string_view a, std::string_view b) {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    const int difference = AsciiUpper(a[i]) - AsciiUpper(b[i]);
    if (difference != 0) return difference;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

[[nodiscard]] constexpr bool EqualAsciiIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareAsciiIgnoringCase(a, b) == 0;
}

}  // namespace kalvoren
