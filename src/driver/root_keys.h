// The seven root keys with their long and short names, in lookup order.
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

}  // namespace kalvoren
