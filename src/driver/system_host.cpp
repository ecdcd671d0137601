// Every choice between the platforms' registries and folders is made here,
// once per run, from what the platform offers: the system's own registry
// and folders where there are any, a Wine prefix next, a standard layout
// last.
#include "driver/system_host.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/folders.h"
#include "registry/memory_registry.h"
#include "registry/wine_folder_keys.h"
#include "registry/wine_prefix_registry.h"

namespace kalvoren {
namespace {

constexpr std::size_t kMaxPath = 260;  // a folder and its NUL must fit

std::unique_ptr<Registry> MakeStandardLayoutRegistry() {
  auto registry = std::make_unique<MemoryRegistry>();
  AddStandardLayout(*registry);
  return registry;
}

bool HasKey(Registry& registry, std::string_view path) {
  const std::unique_ptr<RegistryAccessor> accessor = registry.CreateAccessor(kKeyRead);
  if (accessor == nullptr) return false;
  accessor->SetRoot(RootKey::LocalMachine);
  return accessor->OpenKey(path);
}

std::string Fitting(std::string path) {
  return path.size() < kMaxPath ? path : std::string();
}

class SystemHost : public Host {
 public:
  SystemHost(std::unique_ptr<FileSystem> files, const Environment& environment)
      : files_(std::move(files)) {
    // Only whether the machine has a registry of its own: the registry a
    // run reads is made later, in the run's text.
    if (MakeSystemRegistry(TextEncoding::Ansi) != nullptr) {
      source_ = Source::System;
      return;
    }
    const std::string wineprefix = environment.Variable("WINEPREFIX");
    const std::string home = environment.Variable("HOME");
    prefix_ = FindWinePrefix(*files_, wineprefix, home);
    if (!prefix_.empty()) {
      source_ = Source::WinePrefix;
    } else {
      source_ = Source::StandardLayout;
      missing_prefix_ = WinePrefixCandidate(wineprefix, home);
    }
  }

  FileSystem& Files() override { return *files_; }
  std::string MissingWinePrefix() override { return missing_prefix_; }

  std::vector<std::string> TakeWarnings() override {
    std::vector<std::string> taken;
    taken.swap(warnings_);
    return taken;
  }

  // Each text gets its own registry on first use: the source is chosen once,
  // the names and strings are read in the text asked for.
  Registry& MachineRegistry(TextEncoding text) override {
    std::unique_ptr<Registry>& registry = registries_[text == TextEncoding::Utf8 ? 1 : 0];
    if (registry == nullptr) {
      switch (source_) {
        case Source::System: registry = MakeSystemRegistry(text); break;
        case Source::WinePrefix: {
          std::vector<PrefixFileProblem> problems;
          registry = LoadWinePrefixRegistry(*files_, prefix_, text, &problems);
          for (const PrefixFileProblem& problem : problems) {
            Warn(PrefixProblemWarning(problem, "keys it holds may be missing"));
          }
          break;
        }
        case Source::StandardLayout: registry = MakeStandardLayoutRegistry(); break;
      }
    }
    return *registry;
  }

  // A prefix's registry files can be large, and folder discovery needs two
  // keys of one of them: only those are read. Each folder the prefix cannot
  // name is the standard layout's, as without a prefix.
  Registry& FolderRegistry(TextEncoding text) override {
    if (source_ != Source::WinePrefix) return MachineRegistry(text);
    std::unique_ptr<MemoryRegistry>& registry =
        folder_registries_[text == TextEncoding::Utf8 ? 1 : 0];
    if (registry == nullptr) {
      std::vector<PrefixFileProblem> problems;
      registry = LoadWinePrefixFolderKeys(*files_, prefix_, text, problems);
      for (const PrefixFileProblem& problem : problems) {
        Warn(PrefixProblemWarning(
            problem, "the folders it does not name are those of a standard Windows layout"));
      }
      if (!HasKey(*registry, kWindowsCurrentVersionKey)) AddStandardLayout(*registry);
    }
    return *registry;
  }

  Registry* RegistryNow(TextEncoding text) override {
    switch (source_) {
      case Source::System: return &MachineRegistry(text);
      case Source::WinePrefix: {
        // The prefix's files hold the registry only once its server has
        // written them, which it does as it ends.
        WaitForWineServer();
        std::vector<PrefixFileProblem> problems;
        registry_now_ = LoadWinePrefixRegistry(*files_, prefix_, text, &problems);
        for (const PrefixFileProblem& problem : problems) {
          Warn(PrefixProblemWarning(problem, "keys it holds may be missing"));
        }
        return registry_now_.get();
      }
      case Source::StandardLayout: break;
    }
    return nullptr;
  }

  CommandOutcome RunCommand(const std::vector<std::string>& narrow,
                            const std::vector<std::string>& utf8) override {
    return RunCommandAndWait(narrow, utf8);
  }

  std::string WindowsFolder() override {
    if (std::optional<std::string> system = SystemWindowsFolder()) return *system;
    const std::string prefix = PrefixWindowsFolder();
    return prefix.empty() ? "C:\\Windows" : Fitting(prefix);
  }

  std::string SystemFolder() override {
    if (std::optional<std::string> system = SystemSystemFolder()) return *system;
    const std::string prefix = PrefixWindowsFolder();
    return prefix.empty() ? "C:\\Windows\\System32" : Fitting(prefix + "\\system32");
  }

 private:
  // The Windows folder the prefix's registry names; empty without a prefix
  // or when it names none.
  std::string PrefixWindowsFolder() {
    return source_ == Source::WinePrefix ? RegistryWindowsFolder(FolderRegistry(TextEncoding::Ansi))
                                         : std::string();
  }

  // Each warning once, however often the file it is about is read.
  void Warn(std::string warning) {
    if (std::find(given_.begin(), given_.end(), warning) != given_.end()) return;
    given_.push_back(warning);
    warnings_.push_back(std::move(warning));
  }

  enum class Source { System, WinePrefix, StandardLayout };

  std::unique_ptr<FileSystem> files_;
  Source source_ = Source::StandardLayout;
  std::string prefix_;
  std::string missing_prefix_;
  std::array<std::unique_ptr<Registry>, 2> registries_;  // code page, UTF-8
  std::array<std::unique_ptr<MemoryRegistry>, 2> folder_registries_;
  std::unique_ptr<MemoryRegistry> registry_now_;  // the prefix's registry as last read anew
  std::vector<std::string> warnings_;             // not yet taken
  std::vector<std::string> given_;                // every warning so far
};

}  // namespace

std::unique_ptr<Host> MakeSystemHost(std::unique_ptr<FileSystem> files,
                                     const Environment& environment) {
  return std::make_unique<SystemHost>(std::move(files), environment);
}

}  // namespace kalvoren
