// The Windows Installer's bookkeeping in a capture: the products it has
// registered, and the uninstall entries of those products. The Installer
// registers a product under its packed code (the GUID's hex digits in
// another order) in the keys Products of its own data, and writes the
// product's uninstall entry under its code, "{GUID}". A capture leaves both
// out: an installer made from the capture is no Windows Installer product,
// and an entry that runs "MsiExec.exe /X{GUID}" would name a product never
// installed. Exports and snapshots list a key's subkeys in the order of
// their names, so the Installer's keys (Classes\Installer,
// ...\CurrentVersion\Installer, Software\Microsoft\Installer) come before
// the uninstall entries (...\CurrentVersion\Uninstall) in every file.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace kalvoren {

class InstallerProducts {
 public:
  // Notes the product when `parts` (the key's path segments, upper-cased,
  // under `root`) name a product's key of the Installer's data.
  void Note(RootKey root, const std::vector<std::string_view>& parts);
  // Whether `parts` name the uninstall entry of a product noted before.
  [[nodiscard]] bool IsProductEntry(RootKey root, const std::vector<std::string_view>& parts) const;

 private:
  std::set<std::string> codes_;  // "{GUID}", upper-cased
};

// The product code "{GUID}" (upper-case) of a packed code of 32 hex digits;
// nothing for any other text.
[[nodiscard]] std::optional<std::string> UnpackedProductCode(std::string_view packed);

// The name of the uninstall entry that `path` under `root` names (the key
// right below ...\Windows\CurrentVersion\Uninstall, in either registry view,
// of the machine, of the current user or of a user of HKEY_USERS); nothing
// for any other key. Paths have single backslashes between segments.
[[nodiscard]] std::optional<std::string_view> UninstallEntryName(RootKey root,
                                                                 std::string_view path);

}  // namespace kalvoren
