/*
 * Scans RootKeyTable in either direction, from a spelled name to its handle or from a handle to
 * its long name.
 */
#include "script/root_names.h"

#include "base/ascii_case.h"

namespace kalvoren {

std::optional<RootKey> RootKeyNamed(std::string_view text) {
  for (const RootKeyRow& name : RootKeyTable) {
    if (EqualAsciiIgnoringCase(text, name.long_name) ||
        EqualAsciiIgnoringCase(text, name.short_name)) {
      return name.handle;
    }
  }
  return std::nullopt;
}

std::string_view RootLongName(RootKey root) {
  for (const RootKeyRow& name : RootKeyTable) {
    if (name.handle == root) return name.long_name;
  }
  // A handle without a table row gives an empty view, not an error.
  return {};
}

}  // namespace kalvoren
