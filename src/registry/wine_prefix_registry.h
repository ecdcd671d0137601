// The registry of a Wine prefix, read from the prefix's registry files:
// system.reg gives HKEY_LOCAL_MACHINE, user.reg HKEY_CURRENT_USER and the
// user's key under HKEY_USERS, userdef.reg HKEY_USERS\.Default, and
// HKEY_CLASSES_ROOT is the merged view of the two Software\Classes keys. The
// files are only read, never written, and only when they are regular files;
// they are read a line at a time. A file that cannot be read whole is a
// problem that names the file and the reason.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/text.h"
#include "registry/memory_registry.h"
#include "registry/wine_prefix_file.h"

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
// that cannot be read whole provides what it gave before it failed; each
// such file goes into `problems`, when given, and the registry's failure to
// open a missing key names them.
[[nodiscard]] std::unique_ptr<MemoryRegistry> LoadWinePrefixRegistry(
    FileSystem& files, const std::string& prefix, TextEncoding text,
    std::vector<PrefixFileProblem>* problems = nullptr);

// The Windows folder that the registry names ("SystemRoot" under
// HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion); empty
// text when it names none.
[[nodiscard]] std::string RegistryWindowsFolder(Registry& registry);

}  // namespace kalvoren
