// A host for tests: an in-memory file system whose standard streams write
// into strings, an in-memory registry (or one the test brings) and fixed
// Windows and system folders. Its failures give fixed reasons: "No such
// file or directory", "Permission denied", "No space left on device",
// "Input/output error".
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "driver/host.h"
#include "registry/memory_registry.h"

namespace kalvoren::testing {

class FakeFileSystem : public FileSystem {
 public:
  // Files by full path ("/work/app.reg"); relative names are taken against
  // the folder "/work".
  std::map<std::string, std::string> files;
  std::set<std::string> directories{"/work"};
  // Folders in which no file can be created.
  std::set<std::string> read_only_folders;
  // Names that are no regular file (pipes, devices): written in place.
  std::set<std::string> special_files;
  // Writes to an output file fail past this many bytes.
  std::size_t output_file_capacity = std::numeric_limits<std::size_t>::max();
  // The bytes all output files together may still take, like a disk that
  // fills up.
  std::size_t free_space = std::numeric_limits<std::size_t>::max();
  // Renaming an output file over its target fails: every target, or the
  // targets named here (full paths).
  bool rename_fails = false;
  std::set<std::string> unrenamable_targets;
  // Output paths refused with the reason given, as the system refuses a
  // planted symbolic link.
  std::map<std::string, std::string> refused_outputs;
  // Reading any file fails once this many bytes have been read.
  std::optional<std::size_t> read_fails_after;
  std::string standard_output;
  std::string standard_error;
  // Writes to standard output fail past this many bytes.
  std::size_t standard_output_capacity = std::numeric_limits<std::size_t>::max();

  bool IsExistingFile(const std::string& name) override;
  bool IsDirectory(const std::string& name) override;
  std::string FullPathName(const std::string& name) override;
  bool IsSameFile(const std::string& a, const std::string& b) override;
  Opened<InputFile> OpenInputFile(const std::string& path, InputKind kind) override;
  Opened<OutputFile> CreateOutputFile(const std::string& path) override;
  std::unique_ptr<ByteSink> OpenStandardOutput() override;
  std::unique_ptr<ByteSink> OpenStandardError() override;
  // A new folder "/tmp/kalvoren-N/" each time, or the failure set here.
  std::string MakePrivateFolder(std::string& failure) override;
  void RemoveQuietly(const std::string& path) override;
  std::optional<std::string> private_folder_failure;
};

class FakeHost : public Host {
 public:
  // A host whose registry holds the folders of a standard 64-bit Windows
  // layout.
  FakeHost();
  // A host whose registry is the test's own.
  explicit FakeHost(Registry& registry) : registry_(&registry) {}

  FakeFileSystem files;
  MemoryRegistry& memory_registry() { return own_registry_; }
  std::string windows_folder = R"(C:\Windows)";
  std::string system_folder = R"(C:\Windows\System32)";
  // Set to play a POSIX machine where no Wine prefix was found there.
  std::string missing_wine_prefix;
  // Handed out by TakeWarnings, as a host that met unreadable registry files.
  std::vector<std::string> warnings;

  FileSystem& Files() override { return files; }
  // One registry for both texts: a test stores its names in the run's text.
  Registry& MachineRegistry(TextEncoding) override { return *registry_; }
  std::string WindowsFolder() override { return windows_folder; }
  std::string SystemFolder() override { return system_folder; }
  std::string MissingWinePrefix() override { return missing_wine_prefix; }
  std::vector<std::string> TakeWarnings() override {
    std::vector<std::string> taken;
    taken.swap(warnings);
    return taken;
  }
  // The registry as it is: a command below changes it as a setup would.
  Registry* RegistryNow(TextEncoding) override { return registry_; }
  // Plays the command RunCommand is given (its narrow words); without one,
  // every command ends with exit code 0 and changes nothing.
  std::function<CommandOutcome(const std::vector<std::string>&)> command;
  CommandOutcome RunCommand(const std::vector<std::string>& narrow,
                            const std::vector<std::string>&) override {
    if (command) return command(narrow);
    return {CommandOutcome::Kind::Ended, 0, {}};
  }

 private:
  MemoryRegistry own_registry_;
  Registry* registry_;
};

}  // namespace kalvoren::testing
