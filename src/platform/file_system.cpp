#include "platform/file_system.h"

#include "platform/system_files.h"

namespace kalvoren {
namespace {

class SystemFileSystem : public FileSystem {
 public:
  bool IsExistingFile(const std::string& name) override {
    return system_files::IsExistingFile(name);
  }
  std::string FullPathName(const std::string& name) override {
    return system_files::FullPathName(name);
  }
  bool IsSameFile(const std::string& a, const std::string& b) override {
    return system_files::IsSameFile(a, b);
  }
  std::unique_ptr<InputFile> OpenInputFile(const std::string& path) override {
    return system_files::OpenInputFile(path);
  }
  std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path) override {
    return system_files::CreateOutputFile(path);
  }
  std::unique_ptr<ByteSink> OpenStandardOutput() override {
    return system_files::OpenStandardOutput();
  }
  std::unique_ptr<ByteSink> OpenStandardError() override {
    return system_files::OpenStandardError();
  }
};

}  // namespace

std::unique_ptr<FileSystem> MakeSystemFileSystem() {
  return std::make_unique<SystemFileSystem>();
}

}  // namespace kalvoren
