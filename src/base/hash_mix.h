// Joining two 32-bit hashes into one, for the tables that key an entry by
// its parent and its own name.
#pragma once

#include <cstdint>

namespace kalvoren {

// A hash of the pair (a, b) whose bits all depend on both.
[[nodiscard]] inline std::uint32_t MixHash(std::uint32_t a, std::uint32_t b) {
  std::uint32_t hash = a * 0x9E3779B1u ^ b;
  hash ^= hash >> 16;
  hash *= 0x85EBCA6Bu;
  hash ^= hash >> 13;
  return hash;
}

}  // namespace kalvoren
