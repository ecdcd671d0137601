#include "support/fake_host.h"

#include <algorithm>
#include <string_view>

#include "base/conversion_error.h"

namespace kalvoren::testing {
namespace {

// Appends to a string held elsewhere, failing past a capacity like a full
// disk.
class AppendingSink : public ByteSink {
 public:
  AppendingSink(std::string& bytes, std::size_t capacity) : bytes_(bytes), capacity_(capacity) {}
  bool Write(std::string_view bytes) override {
    if (bytes_.size() + bytes.size() > capacity_) {
      bytes_.append(bytes.substr(0, capacity_ - std::min(capacity_, bytes_.size())));
      return false;
    }
    bytes_.append(bytes);
    return true;
  }
  bool Flush() override { return true; }

 private:
  std::string& bytes_;
  std::size_t capacity_;
};

// An output into the file map: a regular file is written under the name
// "<target>.tmp" and moved over the target on Commit(); a special file is
// written under its own name.
class MapOutputFile : public OutputFile {
 public:
  MapOutputFile(FakeFileSystem& files, std::string target, bool in_place)
      : files_(files),
        target_(std::move(target)),
        written_(in_place ? target_ : target_ + ".tmp"),
        sink_(files_.files[written_], files_.output_file_capacity) {
    files_.files[written_].clear();
  }
  ~MapOutputFile() override {
    if (pending_ && written_ != target_) files_.files.erase(written_);
  }
  ByteSink& Sink() override { return sink_; }
  bool Commit() override {
    pending_ = false;
    if (written_ == target_) return true;
    auto node = files_.files.extract(written_);
    if (files_.rename_fails) return false;
    node.key() = target_;
    files_.files.erase(target_);
    files_.files.insert(std::move(node));
    return true;
  }

 private:
  FakeFileSystem& files_;
  std::string target_;
  std::string written_;
  AppendingSink sink_;
  bool pending_ = true;
};

class StringInputFile : public InputFile {
 public:
  StringInputFile(std::string bytes, std::optional<std::size_t> fails_after)
      : bytes_(std::move(bytes)), fails_after_(fails_after) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    if (fails_after_ && at_ >= *fails_after_) throw ConversionError("Error reading reg file");
    std::size_t count = std::min(size, bytes_.size() - at_);
    if (fails_after_) count = std::min(count, *fails_after_ - at_);
    std::copy_n(bytes_.data() + at_, count, buffer);
    at_ += count;
    return count;
  }

 private:
  std::string bytes_;
  std::optional<std::size_t> fails_after_;
  std::size_t at_ = 0;
};

// Drops "." parts, so that "/work/./app.reg" names "/work/app.reg".
std::string Normal(std::string path) {
  for (std::size_t at; (at = path.find("/./")) != std::string::npos;) path.erase(at, 2);
  return path;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

FakeHost::FakeHost() : registry_(&own_registry_) {
  constexpr std::string_view kCurrentVersion = R"(Software\Microsoft\Windows\CurrentVersion)";
  own_registry_.SetString(RootKey::LocalMachine, kCurrentVersion, "ProgramFilesDir",
                          R"(C:\Program Files)");
  own_registry_.SetString(RootKey::LocalMachine, kCurrentVersion, "CommonFilesDir",
                          R"(C:\Program Files\Common Files)");
  own_registry_.SetString(RootKey::LocalMachine, kCurrentVersion, "ProgramFilesDir (x86)",
                          R"(C:\Program Files (x86))");
  own_registry_.SetString(RootKey::LocalMachine, kCurrentVersion, "CommonFilesDir (x86)",
                          R"(C:\Program Files (x86)\Common Files)");
}

bool FakeFileSystem::IsExistingFile(const std::string& name) {
  return !name.empty() && files.count(FullPathName(name)) != 0;
}

std::string FakeFileSystem::FullPathName(const std::string& name) {
  return Normal(!name.empty() && name.front() == '/' ? name : "/work/" + name);
}

bool FakeFileSystem::IsSameFile(const std::string& a, const std::string& b) {
  return IsExistingFile(a) && FullPathName(a) == FullPathName(b);
}

std::unique_ptr<InputFile> FakeFileSystem::OpenInputFile(const std::string& path) {
  const auto file = files.find(FullPathName(path));
  if (file == files.end()) return nullptr;
  return std::make_unique<StringInputFile>(file->second, read_fails_after);
}

std::unique_ptr<OutputFile> FakeFileSystem::CreateOutputFile(const std::string& path) {
  const std::string full = FullPathName(path);
  const std::string folder = FolderOf(full);
  if (directories.count(folder) == 0 || read_only_folders.count(folder) != 0) return nullptr;
  return std::make_unique<MapOutputFile>(*this, full, special_files.count(full) != 0);
}

std::unique_ptr<ByteSink> FakeFileSystem::OpenStandardOutput() {
  return std::make_unique<AppendingSink>(standard_output, standard_output_capacity);
}

std::unique_ptr<ByteSink> FakeFileSystem::OpenStandardError() {
  return std::make_unique<AppendingSink>(standard_error, std::numeric_limits<std::size_t>::max());
}

}  // namespace kalvoren::testing
