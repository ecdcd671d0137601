#include "registry/memory_registry.h"
#include "registry/wine_prefix_registry.h"

namespace kalvoren {

// The registry of the Wine prefix when there is one: that is the Windows
// machine a Linux user has at hand. Otherwise a system without a registry
// gets the few values of a standard Windows installation that the run
// itself reads: the folders that the special folder substitution looks up
// under HKEY_LOCAL_MACHINE.
std::unique_ptr<Registry> MakePlatformRegistry() {
  if (std::unique_ptr<Registry> prefix = WinePrefixRegistryOfThisRun()) return prefix;
  auto registry = std::make_unique<MemoryRegistry>();
  constexpr std::string_view kCurrentVersion = R"(Software\Microsoft\Windows\CurrentVersion)";
  registry->SetString(RootKey::LocalMachine, kCurrentVersion, "ProgramFilesDir",
                      R"(C:\Program Files)");
  registry->SetString(RootKey::LocalMachine, kCurrentVersion, "CommonFilesDir",
                      R"(C:\Program Files\Common Files)");
  return registry;
}

}  // namespace kalvoren
