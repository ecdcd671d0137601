// Filling the folder table once per run, from the host's Windows and system
// folders and two values under the current-version key of the host's
// HKEY_LOCAL_MACHINE. For a 64-bit source the values are read in the
// 64-bit view, the "(x86)" folders too, and the program and common files
// folders take their 64-bit variables.
#pragma once

#include <string>
#include <string_view>

#include "driver/host.h"
#include "platform/registry.h"
#include "script/registry_view.h"
#include "script/text_rules.h"
#include "script/text_stream.h"

namespace kalvoren {

// The string value, or empty text; warnings go to `messages`.
[[nodiscard]] std::string ReadRegistryString(Registry& registry, MessageStream& messages,
                                             std::string_view value_name, std::string_view key_path,
                                             RootKey root,
                                             RegistryView view = RegistryView::Default);

// The paths go into the table in the run's text `text`; `view` chooses the
// registry view read and whether the "(x86)" folders take part.
void DiscoverSpecialFolders(FolderTable& folders, MessageStream& messages, Host& host,
                            RegistryView view, TextEncoding text);

}  // namespace kalvoren
