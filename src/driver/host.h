// The one seam between a run and the machine it runs on: the files and
// standard streams, the registry that live keys and folder discovery read,
// and the machine's Windows and system folders. The program builds the
// machine's host once (system_host.h) and hands it down; tests build a fake.
#pragma once

#include <string>
#include <vector>

#include "platform/child_process.h"
#include "platform/file_system.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace kalvoren {

class Host {
 public:
  virtual ~Host() = default;

  [[nodiscard]] virtual FileSystem& Files() = 0;
  // The registry with its names and strings in the run's text `text`.
  [[nodiscard]] virtual Registry& MachineRegistry(TextEncoding text) = 0;
  // The registry that special-folder discovery reads: the machine's
  // registry, or only the keys discovery needs when reading all of it would
  // cost more (a Wine prefix's files), with the standard layout's folders
  // where those keys cannot be read.
  [[nodiscard]] virtual Registry& FolderRegistry(TextEncoding text) {
    return MachineRegistry(text);
  }
  // Without a trailing backslash, in the code page; empty text when the
  // folder is unknown or its path does not fit 260 characters.
  [[nodiscard]] virtual std::string WindowsFolder() = 0;
  [[nodiscard]] virtual std::string SystemFolder() = 0;
  // The folder a Wine prefix was looked for in and not found, when the
  // registry stands in for one (live keys cannot be read then); empty when
  // the registry is the system's or a prefix's.
  [[nodiscard]] virtual std::string MissingWinePrefix() = 0;
  // The warnings met since the last call while reading the machine's
  // registry files (a Wine prefix's file that could not be read, and why);
  // each is handed out once.
  [[nodiscard]] virtual std::vector<std::string> TakeWarnings() { return {}; }
  // The machine's registry as it is now, read anew (option -capture), its
  // names and strings in `text`: the system's live registry, or a Wine
  // prefix's files once the prefix's server has ended and written them.
  // Valid until the next call; null when the machine has no registry of
  // its own (the standard layout stands in).
  [[nodiscard]] virtual Registry* RegistryNow(TextEncoding text) {
    (void)text;
    return nullptr;
  }
  // Runs a command and waits for it and for what it started (option
  // -capture; see child_process.h). A host that runs nothing says so.
  [[nodiscard]] virtual CommandOutcome RunCommand(const std::vector<std::string>& narrow,
                                                  const std::vector<std::string>& utf8) {
    (void)narrow;
    (void)utf8;
    return {CommandOutcome::Kind::NotStarted, 0, "this host runs no commands"};
  }
};

}  // namespace kalvoren
