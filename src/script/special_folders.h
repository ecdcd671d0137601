// Filling the folder table once per run, from the Windows and system folders
// and two values under the current-version key of HKEY_LOCAL_MACHINE.
#pragma once

#include <string>
#include <string_view>

#include "registry/registry.h"
#include "script/run_context.h"

namespace kalvoren {

// The string value, or empty text; warnings go to `messages`.
[[nodiscard]] std::string ReadRegistryString(Registry& registry, MessageStream& messages,
                                             std::string_view value_name, std::string_view key_path,
                                             RootKey root);

void DiscoverSpecialFolders(RunContext& run, Registry& registry);

}  // namespace kalvoren
