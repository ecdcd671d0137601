#include "script/registry_view.h"

#include <array>

#include "platform/registry.h"

namespace kalvoren {
namespace {

struct ViewRoot {
  std::string_view long_name;
  std::string_view short_name;
  std::string_view root64;
};

constexpr std::array<ViewRoot, 3> kViewRoots{{
    {"HKEY_LOCAL_MACHINE", "HKLM", "HKLM64"},
    {"HKEY_CLASSES_ROOT", "HKCR", "HKCR64"},
    {"HKEY_CURRENT_USER", "HKCU", "HKCU64"},
}};

// Root names are plain ASCII, and the registry editor takes them in any
// letter case; the code page plays no part.
bool SameAsciiText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

constexpr std::string_view kWow64Node = "WOW6432Node";

}  // namespace

std::string_view ScriptRoot(std::string_view root, RegistryView view) {
  if (view != RegistryView::Native64) return root;
  for (const ViewRoot& row : kViewRoots) {
    if (SameAsciiText(root, row.long_name) || SameAsciiText(root, row.short_name)) {
      return row.root64;
    }
  }
  return root;
}

std::uint32_t KeyReadRights(RegistryView view) {
  return view == RegistryView::Native64 ? kKeyRead | kKeyWow64_64Key : kKeyRead;
}

bool HasWow64Segment(std::string_view key_path) {
  std::size_t start = 0;
  while (start <= key_path.size()) {
    std::size_t end = key_path.find('\\', start);
    if (end == std::string_view::npos) end = key_path.size();
    if (SameAsciiText(key_path.substr(start, end - start), kWow64Node)) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace kalvoren
