#include "script/root_names.h"

#include <array>

#include "base/ascii_case.h"

namespace kalvoren {
namespace {

struct RootName {
  std::string_view long_name;
  std::string_view short_name;
  RootKey root;
};
constexpr std::array<RootName, 7> kRootNames{{
    {"HKEY_CLASSES_ROOT", "HKCR", RootKey::ClassesRoot},
    {"HKEY_LOCAL_MACHINE", "HKLM", RootKey::LocalMachine},
    {"HKEY_CURRENT_USER", "HKCU", RootKey::CurrentUser},
    {"HKEY_USERS", "HKU", RootKey::Users},
    {"HKEY_CURRENT_CONFIG", "HKCC", RootKey::CurrentConfig},
    {"HKEY_DYN_DATA", "HKDD", RootKey::DynData},
    {"HKEY_PERFORMANCE_DATA", "HKPD", RootKey::PerformanceData},
}};

}  // namespace

std::optional<RootKey> RootKeyNamed(std::string_view text) {
  for (const RootName& name : kRootNames) {
    if (EqualAsciiIgnoringCase(text, name.long_name) ||
        EqualAsciiIgnoringCase(text, name.short_name)) {
      return name.root;
    }
  }
  return std::nullopt;
}

std::string_view RootLongName(RootKey root) {
  for (const RootName& name : kRootNames) {
    if (name.root == root) return name.long_name;
  }
  return {};
}

}  // namespace kalvoren
