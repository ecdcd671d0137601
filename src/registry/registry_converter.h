// Converting a key of the live registry, and with RecurseSubkeys::Yes every
// key below it depth first, into NSIS commands.
#pragma once

#include <string_view>

#include "registry/registry.h"
#include "script/run_context.h"
#include "script/text_stream.h"

namespace kalvoren {

enum class RecurseSubkeys { No, Yes };

// Status 0 on success; 1 "Error opening registry"; 2 "Registry error";
// 3 "Memory problem". A failed read inside the walk is thrown as
// RegistryError after the end banner.
[[nodiscard]] int ConvertRegistryKey(RunContext& run, Registry& registry, int depth,
                                     ScriptStream& out, RecurseSubkeys recurse,
                                     std::string_view key_path, std::string_view root_text,
                                     RootKey root);

}  // namespace kalvoren
