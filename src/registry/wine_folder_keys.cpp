#include "registry/wine_folder_keys.h"

#include "base/ascii_case.h"
#include "registry/wine_registry_file.h"

namespace kalvoren {
namespace {

// Keeps only the keys that folder discovery reads, and stops the reading
// once both are complete.
class FolderKeysSink : public WineRegistrySink {
 public:
  explicit FolderKeysSink(MemoryRegistry& registry) : registry_(registry) {}

  void RelativeTo(std::string_view) override {}
  void Link() override {}

  bool Key(std::string_view path, std::string_view, UnopenableName) override {
    current_ = nullptr;
    for (Wanted& key : keys_) {
      if (!key.found && EqualAsciiIgnoringCase(path, key.path)) {
        key.found = true;
        current_ = &key;
        registry_.CreateKey(RootKey::LocalMachine, key.path);
      }
    }
    return current_ != nullptr;
  }

  void Value(std::string_view name, std::uint32_t type, std::string_view data,
             std::string_view stored) override {
    registry_.SetValue(RootKey::LocalMachine, current_->path, name, type, data, stored);
  }

  // Each key is complete at the next key line.
  bool Finished() const override { return current_ == nullptr && keys_[0].found && keys_[1].found; }

  // The first wanted key the file did not give, or empty text.
  [[nodiscard]] std::string_view Missing() const {
    for (const Wanted& key : keys_) {
      if (!key.found) return key.path;
    }
    return {};
  }

 private:
  struct Wanted {
    std::string_view path;
    bool found = false;
  };

  MemoryRegistry& registry_;
  Wanted keys_[2] = {{kWindowsCurrentVersionKey}, {kWindowsNtCurrentVersionKey}};
  const Wanted* current_ = nullptr;
};

}  // namespace

std::unique_ptr<MemoryRegistry> LoadWinePrefixFolderKeys(FileSystem& files,
                                                         const std::string& prefix,
                                                         TextEncoding text,
                                                         std::vector<PrefixFileProblem>& problems) {
  auto registry = std::make_unique<MemoryRegistry>();
  const std::string path = prefix + "/system.reg";
  FolderKeysSink sink(*registry);
  if (std::optional<std::string> reason = ReadPrefixFile(files, path, sink, text)) {
    // What a file that could not be read whole gave may be a part of a key:
    // none of it counts.
    problems.push_back({path, std::move(*reason)});
    return std::make_unique<MemoryRegistry>();
  }
  if (const std::string_view missing = sink.Missing(); !missing.empty()) {
    problems.push_back({path, "it holds no key " + std::string(missing)});
  }
  return registry;
}

void AddStandardLayout(MemoryRegistry& registry) {
  constexpr std::string_view kCurrentVersion = kWindowsCurrentVersionKey;
  registry.SetString(RootKey::LocalMachine, kCurrentVersion, "ProgramFilesDir",
                     R"(C:\Program Files)");
  registry.SetString(RootKey::LocalMachine, kCurrentVersion, "CommonFilesDir",
                     R"(C:\Program Files\Common Files)");
  registry.SetString(RootKey::LocalMachine, kCurrentVersion, "ProgramFilesDir (x86)",
                     R"(C:\Program Files (x86))");
  registry.SetString(RootKey::LocalMachine, kCurrentVersion, "CommonFilesDir (x86)",
                     R"(C:\Program Files (x86)\Common Files)");
}

}  // namespace kalvoren
