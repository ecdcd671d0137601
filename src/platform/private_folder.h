// A folder of the run's own for files no one else may read (option
// -capture keeps its snapshots there): made new in the system's folder for
// temporary files, under a name no other run takes, open to the user alone.
// Only the system file system calls these; everything else goes through
// FileSystem.
#pragma once

#include <string>

namespace kalvoren::system_files {

// The new folder's full path, ending in the separator; empty text, with the system's reason in
// `failure`, when none can be made.
[[nodiscard]] std::string MakePrivateFolder(std::string& failure);

// Removes the file, or the empty folder, `path`; what cannot be removed
// stays, without a word.
void RemoveQuietly(const std::string& path);

}  // namespace kalvoren::system_files
