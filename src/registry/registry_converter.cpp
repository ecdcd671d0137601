#include "registry/registry_converter.h"

#include "script/script_lines.h"

namespace kalvoren {

int ConvertRegistryKey(RunContext& run, Registry& registry, int depth, ScriptStream& out,
                       RecurseSubkeys, std::string_view, std::string_view, RootKey) {
  auto accessor = registry.CreateAccessor(kKeyRead);
  if (!accessor) {
    run.messages.Write("Error:\n\tError opening registry\n");
    return 1;
  }
  if (depth == 0) {
    BeginBanner(out);
    EndBanner(out);
  }
  return 0;
}

}  // namespace kalvoren
