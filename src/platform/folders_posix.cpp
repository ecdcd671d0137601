// With a Wine prefix, the folders are the prefix's: the Windows folder its
// registry names and the system folder inside it, as Wine has them. Without
// one, or when the prefix names no Windows folder, POSIX describes a
// standard Windows layout, so a REG file exported on Windows gets its
// folders substituted here too.
#include "platform/folders.h"
#include "registry/wine_prefix_registry.h"

namespace kalvoren {
namespace {

constexpr std::size_t kMaxPath = 260;  // a folder and its NUL must fit

std::string PrefixWindowsFolder() {
  const std::unique_ptr<Registry> prefix = WinePrefixRegistryOfThisRun();
  return prefix != nullptr ? RegistryWindowsFolder(*prefix) : std::string();
}

std::string Fitting(std::string path) {
  return path.size() < kMaxPath ? path : std::string();
}

}  // namespace

std::string WindowsFolder() {
  const std::string prefix = PrefixWindowsFolder();
  return prefix.empty() ? "C:\\Windows" : Fitting(prefix);
}

std::string SystemFolder() {
  const std::string prefix = PrefixWindowsFolder();
  return prefix.empty() ? "C:\\Windows\\System32" : Fitting(prefix + "\\system32");
}

}  // namespace kalvoren
