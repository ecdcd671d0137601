#include "platform/file_system.h"

#include <stdexcept>
#include <vector>

#include "platform/interrupts.h"
#include "platform/private_folder.h"
#include "platform/system_files.h"

namespace kalvoren {

std::size_t InputFile::ReadAt(std::uint64_t, char*, std::size_t) {
  throw std::logic_error("this input is read front to back only");
}

std::string ShrankReason(std::uint64_t came, std::uint64_t size) {
  return "the file shrank while it was read (" + std::to_string(came) + " of its " +
         std::to_string(size) + " bytes came)";
}

namespace {

class SystemFileSystem : public FileSystem {
 public:
  bool IsExistingFile(const std::string& name) override {
    return system_files::IsExistingFile(name);
  }
  bool IsDirectory(const std::string& name) override { return system_files::IsDirectory(name); }
  std::string FullPathName(const std::string& name) override {
    return system_files::FullPathName(name);
  }
  bool IsSameFile(const std::string& a, const std::string& b) override {
    return system_files::IsSameFile(a, b);
  }
  Opened<InputFile> OpenInputFile(const std::string& path, InputKind kind) override {
    return system_files::OpenInputFile(path, kind);
  }
  Opened<OutputFile> CreateOutputFile(const std::string& path) override {
    return system_files::CreateOutputFile(path);
  }
  std::unique_ptr<ByteSink> OpenStandardOutput() override {
    return system_files::OpenStandardOutput();
  }
  std::unique_ptr<ByteSink> OpenStandardError() override {
    return system_files::OpenStandardError();
  }
  std::string MakePrivateFolder(std::string& failure) override {
    return system_files::MakePrivateFolder(failure);
  }
  void RemoveQuietly(const std::string& path) override { system_files::RemoveQuietly(path); }
};

}  // namespace

int CommitOutputs(std::initializer_list<OutputFile*> outputs) {
  // Interrupts wait until every target holds its old file or its new one.
  const HeldInterrupts held;
  std::vector<OutputFile*> files;
  for (OutputFile* output : outputs) {
    if (output != nullptr) files.push_back(output);
  }
  const auto index_of = [&outputs](const OutputFile* file) {
    int index = 0;
    for (const OutputFile* output : outputs) {
      if (output == file) return index;
      ++index;
    }
    return index;
  };
  // Closing first: a lost write (a full disk that only says so now) stops
  // the commit before any target changed.
  for (OutputFile* file : files) {
    if (!file->Close()) return index_of(file);
  }
  // Every output but the last keeps its old target, so that a later one
  // that cannot take its place lets the earlier ones go back.
  for (std::size_t placed = 0; placed < files.size(); ++placed) {
    const KeepReplaced keep = placed + 1 < files.size() ? KeepReplaced::Yes : KeepReplaced::No;
    if (!files[placed]->Replace(keep)) {
      for (std::size_t back = placed; back-- > 0;) files[back]->Revert();
      return index_of(files[placed]);
    }
  }
  for (OutputFile* file : files) file->Settle();
  return -1;
}

std::unique_ptr<FileSystem> MakeSystemFileSystem() {
  return std::make_unique<SystemFileSystem>();
}

}  // namespace kalvoren
