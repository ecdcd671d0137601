// Cutting a text into pieces of one size, for the tests that feed a reading
// stage piece by piece and expect what feeding it whole gives.
#pragma once

#include <algorithm>
#include <string_view>
#include <vector>

namespace kalvoren::testing {

inline std::vector<std::string_view> Pieces(std::string_view text, std::size_t size) {
  std::vector<std::string_view> pieces;
  for (std::size_t at = 0; at < text.size(); at += size) {
    pieces.push_back(text.substr(at, std::min(size, text.size() - at)));
  }
  return pieces;
}

}  // namespace kalvoren::testing
