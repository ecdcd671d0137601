// The ranges of registry_upper_ranges.h spread once into one unit per entry,
// so that a look-up is one read.
#include "base/registry_upper.h"

#include <array>
#include <cstddef>

#include "base/registry_upper_ranges.h"

namespace kalvoren {
namespace {

using UpperTable = std::array<char16_t, 0x10000>;

UpperTable MakeUpperTable() {
  UpperTable table;
  for (std::size_t unit = 0; unit < table.size(); ++unit) table[unit] = static_cast<char16_t>(unit);
  for (const UpperCaseRange& range : kRegistryUpperRanges) {
    for (std::size_t unit = range.first; unit <= range.last; unit += range.step) {
      table[unit] = static_cast<char16_t>(static_cast<std::int32_t>(unit) + range.delta);
    }
  }
  return table;
}

}  // namespace

char16_t RegistryUpper(char16_t unit) {
  static const UpperTable table = MakeUpperTable();
  return table[unit];
}

}  // namespace kalvoren
