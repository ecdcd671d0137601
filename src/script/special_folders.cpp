/*
 * Neither function touches the registry or the run, and the string returned is empty.
 */
#include "script/special_folders.h"

namespace kalvoren {

std::string ReadRegistryString(Registry&, MessageStream&, std::string_view, std::string_view,
                               RootKey) {
  return std::string();
}

void DiscoverSpecialFolders(RunContext&, Registry&) {}

}  // namespace kalvoren
