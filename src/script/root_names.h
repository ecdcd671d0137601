// The one table of the registry's roots: their long and short names and
// handles, as REG files, the command line, the filters, the diff's lines,
// the registry views and the System plug-in's macros name them.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/registry.h"

namespace kalvoren {

struct RootKeyRow {
  std::string_view long_name;
  std::string_view short_name;
  RootKey handle;
  // A root of both registry views, which the shell context also writes:
  // HKEY_CLASSES_ROOT, HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE.
  bool in_views = false;
};

// The seven root keys with their long and short names, in lookup order.
// The first six are those a REG file names, in the order of RegRoot.
inline constexpr std::array<RootKeyRow, 7> RootKeyTable{{
    {"HKEY_CLASSES_ROOT", "HKCR", RootKey::ClassesRoot, true},
    {"HKEY_LOCAL_MACHINE", "HKLM", RootKey::LocalMachine, true},
    {"HKEY_CURRENT_USER", "HKCU", RootKey::CurrentUser, true},
    {"HKEY_USERS", "HKU", RootKey::Users},
    {"HKEY_CURRENT_CONFIG", "HKCC", RootKey::CurrentConfig},
    {"HKEY_DYN_DATA", "HKDD", RootKey::DynData},
    {"HKEY_PERFORMANCE_DATA", "HKPD", RootKey::PerformanceData},
}};
// The roots a REG file names: the registry editor takes no other.
inline constexpr std::size_t kRegFileRoots = 6;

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
