// The names of the registry's roots, long and short, as the command line,
// the filters and the diff's lines take them.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "platform/registry.h"

namespace kalvoren {

struct RootKeyRow {
  std::string_view long_name;
  std::string_view short_name;
  RootKey handle;
};

// The seven root keys with their long and short names, in lookup order.
inline constexpr std::array<RootKeyRow, 7> RootKeyTable{{
    {"HKEY_CLASSES_ROOT", "HKCR", RootKey::ClassesRoot},
    {"HKEY_LOCAL_MACHINE", "HKLM", RootKey::LocalMachine},
    {"HKEY_CURRENT_USER", "HKCU", RootKey::CurrentUser},
    {"HKEY_USERS", "HKU", RootKey::Users},
    {"HKEY_CURRENT_CONFIG", "HKCC", RootKey::CurrentConfig},
    {"HKEY_DYN_DATA", "HKDD", RootKey::DynData},
    {"HKEY_PERFORMANCE_DATA", "HKPD", RootKey::PerformanceData},
}};

// The root whose long or short name equals `text` byte for byte.
[[nodiscard]] inline std::optional<RootKey> FindRootKey(std::string_view text) {
  for (const RootKeyRow& row : RootKeyTable) {
    if (text == row.long_name || text == row.short_name) return row.handle;
  }
  return std::nullopt;
}

// The root named `text`: a long or short root name, in any case.
[[nodiscard]] std::optional<RootKey> RootKeyNamed(std::string_view text);
// "HKEY_CURRENT_USER" and so on.
[[nodiscard]] std::string_view RootLongName(RootKey root);

}  // namespace kalvoren
