// The Windows folder and the system folder as the system reports them.
#include <windows.h>

#include "platform/folders.h"

namespace kalvoren {
namespace {

// A zero result, or one that did not fit the 260-character buffer, is a
// failure: empty text.
template <typename Query>
std::string AskFolder(Query query) {
  char buffer[MAX_PATH];
  const UINT length = query(buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::string();
  return std::string(buffer, length);
}

}  // namespace

std::optional<std::string> SystemWindowsFolder() {
  return AskFolder(GetWindowsDirectoryA);
}
std::optional<std::string> SystemSystemFolder() {
  return AskFolder(GetSystemDirectoryA);
}

}  // namespace kalvoren
