// The folder takes the user's temporary folder's rights, which no other
// user may read; its name holds the process id and a count, so that runs
// at the same time each get their own.
#include <windows.h>

#include <string>

#include "platform/private_folder.h"
#include "platform/system_error.h"

namespace kalvoren::system_files {

std::string MakePrivateFolder(std::string& failure) {
  char base[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathA(MAX_PATH + 1, base);
  if (length == 0 || length > MAX_PATH) {
    failure = LastSystemError();
    return {};
  }
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::string path = base;
    path += "kalvoren-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
    if (CreateDirectoryA(path.c_str(), nullptr)) return path + '\\';
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  failure = LastSystemError();
  return {};
}

void RemoveQuietly(const std::string& path) {
  if (!DeleteFileA(path.c_str())) (void)RemoveDirectoryA(path.c_str());
}

}  // namespace kalvoren::system_files
