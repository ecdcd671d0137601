// The three operations the driver hands the real work to. The program uses
// the platform's; the driver's tests pass fakes.
#pragma once

#include <memory>
#include <string>

#include "registry/registry.h"
#include "registry/registry_converter.h"
#include "script/run_context.h"
#include "script/text_stream.h"

namespace kalvoren {

class Converters {
 public:
  virtual ~Converters() = default;
  virtual void DiscoverSpecialFolders(RunContext& run) = 0;
  [[nodiscard]] virtual int ConvertRegFile(RunContext& run, ScriptStream& out,
                                           const std::string& path) = 0;
  [[nodiscard]] virtual int ConvertRegistryKey(RunContext& run, ScriptStream& out,
                                               RecurseSubkeys recurse, const std::string& key_path,
                                               const std::string& root_text, RootKey root) = 0;
};

// The converters of this system, reading the given registry.
std::unique_ptr<Converters> MakeConverters(std::unique_ptr<Registry> registry);

}  // namespace kalvoren
