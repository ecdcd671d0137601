// Converting a key of the live registry, and with RecurseSubkeys::Yes every
// key below it depth first, into NSIS commands.
#pragma once

#include <string_view>

#include "platform/registry.h"
#include "script/run_context.h"
#include "script/text_stream.h"

namespace kalvoren {

enum class RecurseSubkeys { No, Yes };

// What the conversion reports before its begin banner; the number is the
// run's exit code.
enum class RegistryStatus : int {
  Converted = 0,
  NoAccessor = 1,    // "Error opening registry"
  KeyNotOpened = 2,  // "Registry error"
};

// A failed read inside the walk is thrown as RegistryError after the end
// banner. `root_text` is the root as the source names it; the lines name the
// root, and the path before each key, of the run's shell context
// (ScriptRoot).
[[nodiscard]] RegistryStatus ConvertRegistryKey(const RunContext& run, Registry& registry,
                                                ScriptStream& out, RecurseSubkeys recurse,
                                                std::string_view key_path,
                                                std::string_view root_text, RootKey root);

}  // namespace kalvoren
