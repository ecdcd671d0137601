// Reading a 32-bit number as the registry stores a DWORD: four bytes, the
// lowest first.
#pragma once

#include <cstdint>

namespace kalvoren {

[[nodiscard]] constexpr std::uint32_t LittleEndian32(const unsigned char* four) {
  return static_cast<std::uint32_t>(four[0]) | static_cast<std::uint32_t>(four[1]) << 8 |
         static_cast<std::uint32_t>(four[2]) << 16 | static_cast<std::uint32_t>(four[3]) << 24;
}

}  // namespace kalvoren
