// POSIX has no Windows folders of its own; the host takes them from a Wine
// prefix or from a standard Windows layout.
#include "platform/folders.h"

namespace kalvoren {

std::optional<std::string> SystemWindowsFolder() {
  return std::nullopt;
}

std::optional<std::string> SystemSystemFolder() {
  return std::nullopt;
}

}  // namespace kalvoren
