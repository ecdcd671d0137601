// The registry of a Wine prefix, read from the prefix's registry files:
// system.reg gives HKEY_LOCAL_MACHINE, user.reg HKEY_CURRENT_USER and the
// user's key under HKEY_USERS, userdef.reg HKEY_USERS\.Default, and
// HKEY_CLASSES_ROOT is the merged view of the two Software\Classes keys. The
// files are only read, never written.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/text.h"
#include "registry/memory_registry.h"

namespace kalvoren {

// The folder Wine would take for its prefix: `wineprefix` when not empty,
// else ".wine" in the `home` folder ("~/.wine" when that is unknown too).
[[nodiscard]] std::string WinePrefixCandidate(std::string_view wineprefix, std::string_view home);

// The prefix Wine would use: `wineprefix` (the WINEPREFIX variable) when not
// empty, else ".wine" in the `home` folder. Empty text when that folder holds
// no system.reg, which is when it is no prefix yet.
[[nodiscard]] std::string FindWinePrefix(FileSystem& files, std::string_view wineprefix,
                                         std::string_view home);

// Loads the prefix's registry files into a new in-memory registry. A file
// that is missing or unreadable provides no keys, so opening them fails as
// for any missing key.
[[nodiscard]] std::unique_ptr<MemoryRegistry> LoadWinePrefixRegistry(FileSystem& files,
                                                                     const std::string& prefix,
                                                                     TextEncoding text);

// The registry of the prefix, its names and strings in the run's text: its
// files are loaded on the first accessor asked for and kept for the rest of
// the run.
[[nodiscard]] std::unique_ptr<Registry> MakeWinePrefixRegistry(FileSystem& files,
                                                               std::string prefix,
                                                               TextEncoding text);

// The Windows folder that the registry names ("SystemRoot" under
// HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion); empty
// text when it names none.
[[nodiscard]] std::string RegistryWindowsFolder(Registry& registry);

}  // namespace kalvoren
