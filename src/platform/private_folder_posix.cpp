/*
 * Has mkdtemp fill in a name template under TMPDIR or /tmp; remove() deletes files and empty
 * folders alike.
 */
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/private_folder.h"

namespace kalvoren::system_files {

std::string MakePrivateFolder(std::string& failure) {
  const char* base = std::getenv("TMPDIR");
  // An empty or relative TMPDIR gives /tmp, so back() has a character to read.
  std::string pattern = base != nullptr && *base == '/' ? base : "/tmp";
  if (pattern.back() != '/') pattern += '/';
  // mkdtemp needs the X's last, so the closing separator is added afterwards.
  pattern += "kalvoren-XXXXXX";
  // mkdtemp makes the folder with mode 0700.
  if (::mkdtemp(pattern.data()) == nullptr) {
    failure = std::strerror(errno);
    return {};
  }
  return pattern + '/';
}

void RemoveQuietly(const std::string& path) {
  (void)std::remove(path.c_str());
}

}  // namespace kalvoren::system_files
