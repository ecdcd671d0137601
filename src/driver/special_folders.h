// Filling the folder table once per run, from the host's Windows and system
// folders and two values under the current-version key of the host's
// HKEY_LOCAL_MACHINE.
#pragma once

#include <string>
#include <string_view>

#include "driver/host.h"
#include "platform/registry.h"
#include "script/text_rules.h"
#include "script/text_stream.h"

namespace kalvoren {

// The string value, or empty text; warnings go to `messages`.
[[nodiscard]] std::string ReadRegistryString(Registry& registry, MessageStream& messages,
                                             std::string_view value_name, std::string_view key_path,
                                             RootKey root);

// The paths go into the table in the run's text `text`.
void DiscoverSpecialFolders(FolderTable& folders, MessageStream& messages, Host& host,
                            TextEncoding text = TextEncoding::Ansi);

}  // namespace kalvoren
