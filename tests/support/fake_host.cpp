#include "support/fake_host.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "base/conversion_error.h"
#include "registry/wine_folder_keys.h"

namespace kalvoren::testing {
namespace {

// Appends to a string held elsewhere, failing past a capacity or when the
// disk's free space runs out.
class AppendingSink : public ByteSink {
 public:
  // The string and the free-space counter belong to others and must outlive the sink. A null
  // counter means that only the capacity limits the writes.
  AppendingSink(std::string& bytes, std::size_t capacity, std::size_t* free_space = nullptr)
      : bytes_(bytes), capacity_(capacity), free_space_(free_space) {}
  bool Write(std::string_view bytes) override {
    // The inner min keeps the subtraction from wrapping when the string is already past the
    // capacity: capacity 5 and size 8 leave room 0.
    std::size_t room = capacity_ - std::min(capacity_, bytes_.size());
    if (free_space_ != nullptr) room = std::min(room, *free_space_);
    // A write that does not fit is taken in part, as on a full disk: with room for 3 of 5 bytes, 3
    // are appended and charged, and the call fails.
    const std::size_t taken = std::min(room, bytes.size());
    bytes_.append(bytes.substr(0, taken));
    if (free_space_ != nullptr) *free_space_ -= taken;
    if (taken == bytes.size()) return true;
    // Never cleared, so Flush() still reports the loss if a later write succeeds.
    failed_ = true;
    return false;
  }
  bool Flush() override { return !failed_; }
  std::string Failure() const override { return failed_ ? "No space left on device" : ""; }

 private:
  std::string& bytes_;
  std::size_t capacity_;
  std::size_t* free_space_;
  bool failed_ = false;
};

// An output into the file map: a regular file is written under the name
// "<target>.tmp" and moved over the target by Replace(); a special file is
// written under its own name.
class MapOutputFile : public OutputFile {
 public:
  MapOutputFile(FakeFileSystem& files, std::string target, bool in_place)
      : files_(files),
        target_(std::move(target)),
        written_(in_place ? target_ : target_ + ".tmp"),
        sink_(files_.files[written_], files_.output_file_capacity, &files_.free_space) {
    // The sink's initializer has already created the entry if it was missing. Clearing it drops
    // old bytes under that name, as opening a file for truncation does.
    files_.files[written_].clear();
  }
  // An output given up before a successful Replace() leaves no temporary entry behind and its
  // target untouched.
  ~MapOutputFile() override {
    if (!replaced_ && written_ != target_) files_.files.erase(written_);
  }
  ByteSink& Sink() override { return sink_; }
  std::string Failure() const override { return failure_.empty() ? sink_.Failure() : failure_; }
  bool Close() override { return sink_.Flush(); }
  bool Replace(KeepReplaced) override {
    if (written_ == target_) return true;
    if (files_.rename_fails || files_.unrenamable_targets.count(target_) != 0) {
      failure_ = "Permission denied";
      return false;
    }
    const auto old = files_.files.find(target_);
    // Copied before the target is erased below. If it stays empty, there was no target, and
    // Revert() removes the new file instead of restoring one.
    if (old != files_.files.end()) kept_ = old->second;
    // Moving the map node keeps the string at its address, so the sink's reference stays valid
    // under the new key.
    auto node = files_.files.extract(written_);
    node.key() = target_;
    // Insert leaves an existing key alone, so the old entry has to go first or the new bytes would
    // be lost.
    files_.files.erase(target_);
    files_.files.insert(std::move(node));
    replaced_ = true;
    return true;
  }
  // Relies on a Replace() that succeeded, because kept_ is filled only there. Output written in
  // place has no old bytes to return to.
  void Revert() override {
    if (written_ == target_) return;
    if (kept_) {
      files_.files[target_] = *kept_;
    } else {
      files_.files.erase(target_);
    }
  }
  void Settle() override {}

 private:
  FakeFileSystem& files_;
  std::string target_;
  std::string written_;
  // Must stay declared after files_ and written_, which its initializer uses.
  AppendingSink sink_;
  std::optional<std::string> kept_;  // the old target's bytes
  bool replaced_ = false;
  std::string failure_;
};

// A file held in memory. A regular one is also read at offsets, as the
// threads of a large file's conversion read it; a read at or past
// `fails_after` fails, wherever it starts.
class StringInputFile : public InputFile {
 public:
  StringInputFile(std::string name, std::string bytes, std::optional<std::size_t> fails_after,
                  bool regular)
      : name_(std::move(name)),
        bytes_(std::move(bytes)),
        fails_after_(fails_after),
        regular_(regular) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t count = ReadFrom(at_, buffer, size);
    at_ += count;
    return count;
  }
  bool ReadsAt() const override { return regular_; }
  std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override {
    return ReadFrom(static_cast<std::size_t>(std::min<std::uint64_t>(offset, bytes_.size())),
                    buffer, size);
  }

 private:
  std::size_t ReadFrom(std::size_t at, char* buffer, std::size_t size) const {
    if (fails_after_ && at >= *fails_after_) throw InputError(name_, "Input/output error");
    std::size_t count = std::min(size, bytes_.size() - at);
    if (fails_after_) count = std::min(count, *fails_after_ - at);
    std::copy_n(bytes_.data() + at, count, buffer);
    return count;
  }

  std::string name_;
  std::string bytes_;
  std::optional<std::size_t> fails_after_;
  bool regular_;
  std::size_t at_ = 0;
};

// Drops "." parts, so that "/work/./app.reg" names "/work/app.reg".
std::string Normal(std::string path) {
  // Erasing two of the three characters leaves a slash for the next search, so "/a/././b" becomes
  // "/a/b". A ".." part or a final "/." stays.
  for (std::size_t at; (at = path.find("/./")) != std::string::npos;) path.erase(at, 2);
  return path;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

FakeHost::FakeHost() : registry_(&own_registry_) {
  AddStandardLayout(own_registry_);
}

bool FakeFileSystem::IsExistingFile(const std::string& name) {
  // Without the test for an empty name, it would be looked up as "/work/".
  return !name.empty() && files.count(FullPathName(name)) != 0;
}

bool FakeFileSystem::IsDirectory(const std::string& name) {
  return !name.empty() && directories.count(FullPathName(name)) != 0;
}

std::string FakeFileSystem::FullPathName(const std::string& name) {
  return Normal(!name.empty() && name.front() == '/' ? name : "/work/" + name);
}

bool FakeFileSystem::IsSameFile(const std::string& a, const std::string& b) {
  // Checking one name is enough, since equal full paths share one entry. Two equal names of a
  // missing file do not count as the same file.
  return IsExistingFile(a) && FullPathName(a) == FullPathName(b);
}

Opened<InputFile> FakeFileSystem::OpenInputFile(const std::string& path, InputKind kind) {
  const std::string full = FullPathName(path);
  const auto file = files.find(full);
  if (file == files.end()) return {nullptr, "No such file or directory"};
  if (kind == InputKind::RegularFile && special_files.count(full) != 0) {
    return {nullptr, "it is no regular file", true};
  }
  const bool regular = special_files.count(full) == 0;
  return {std::make_unique<StringInputFile>(path, file->second, read_fails_after, regular), {}};
}

Opened<OutputFile> FakeFileSystem::CreateOutputFile(const std::string& path) {
  const std::string full = FullPathName(path);
  const std::string folder = FolderOf(full);
  // Comes first, so that a refused path gives its own reason even where its folder is missing or
  // read-only.
  if (const auto refused = refused_outputs.find(full); refused != refused_outputs.end()) {
    return {nullptr, refused->second};
  }
  if (directories.count(folder) == 0) return {nullptr, "No such file or directory"};
  if (read_only_folders.count(folder) != 0) return {nullptr, "Permission denied"};
  return {std::make_unique<MapOutputFile>(*this, full, special_files.count(full) != 0), {}};
}

std::string FakeFileSystem::MakePrivateFolder(std::string& failure) {
  if (private_folder_failure) {
    failure = *private_folder_failure;
    return {};
  }
  std::string folder = "/tmp/kalvoren-" + std::to_string(directories.size());
  directories.insert(folder);
  return folder + "/";
}

void FakeFileSystem::RemoveQuietly(const std::string& path) {
  std::string full = FullPathName(path);
  if (files.erase(full) != 0) return;
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  directories.erase(full);
}

std::unique_ptr<ByteSink> FakeFileSystem::OpenStandardOutput() {
  // Nothing is cleared on opening: a second sink appends to the earlier output, and the capacity
  // counts both.
  return std::make_unique<AppendingSink>(standard_output, standard_output_capacity);
}

std::unique_ptr<ByteSink> FakeFileSystem::OpenStandardError() {
  return std::make_unique<AppendingSink>(standard_error, std::numeric_limits<std::size_t>::max());
}

}  // namespace kalvoren::testing
