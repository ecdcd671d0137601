// Standard streams and output files on POSIX, written with write(2).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/system_files.h"

namespace kalvoren::system_files {
namespace {

class FdSink : public ByteSink {
 public:
  FdSink(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~FdSink() override { (void)Close(); }
  bool Write(std::string_view bytes) override {
    if (fd_ < 0) return false;
    while (!bytes.empty()) {
      const ssize_t done = ::write(fd_, bytes.data(), bytes.size());
      if (done < 0 && errno == EINTR) continue;
      if (done <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(done));
    }
    return true;
  }
  bool Flush() override { return true; }  // writes are not buffered here
  // Closes an owned descriptor; false when close reported a lost write.
  [[nodiscard]] bool Close() {
    if (!owned_ || fd_ < 0) return true;
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
  bool owned_;
};

// A pipe or device: written where it is, so a reader on the other end sees
// the bytes as they come.
class InPlaceFile : public OutputFile {
 public:
  explicit InPlaceFile(int fd) : sink_(fd, true) {}
  ByteSink& Sink() override { return sink_; }
  bool Commit() override { return sink_.Close(); }

 private:
  FdSink sink_;
};

// A regular file written beside its target and renamed over it, so that the
// target holds either its old bytes or all of the new ones.
class ReplacingFile : public OutputFile {
 public:
  ReplacingFile(int fd, std::string temporary, std::string target)
      : sink_(fd, true), temporary_(std::move(temporary)), target_(std::move(target)) {}
  ~ReplacingFile() override {
    if (pending_) {
      (void)sink_.Close();
      ::unlink(temporary_.c_str());
    }
  }
  ByteSink& Sink() override { return sink_; }
  bool Commit() override {
    pending_ = false;
    if (sink_.Close() && ::rename(temporary_.c_str(), target_.c_str()) == 0) return true;
    ::unlink(temporary_.c_str());
    return false;
  }

 private:
  FdSink sink_;
  std::string temporary_;
  std::string target_;
  bool pending_ = true;
};

// The file a name leads to: a symbolic link is followed, so that the rename
// replaces the file it points at and the link stays.
std::string ResolvedTarget(const std::string& path) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

}  // namespace

std::unique_ptr<ByteSink> OpenStandardOutput() {
  return std::make_unique<FdSink>(1, false);
}
std::unique_ptr<ByteSink> OpenStandardError() {
  return std::make_unique<FdSink>(2, false);
}

std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path) {
  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<InPlaceFile>(fd);
  }
  // A file the user may not write stays refused, as it was before renaming.
  if (exists && ::access(path.c_str(), W_OK) != 0) return nullptr;
  const std::string target = exists ? ResolvedTarget(path) : path;
  const std::string stem = target + ".tmp" + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temporary = stem + std::to_string(attempt);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    // The replacement keeps the permissions of the file it replaces.
    if (exists) (void)::fchmod(fd, existing.st_mode & 07777);
    return std::make_unique<ReplacingFile>(fd, std::move(temporary), target);
  }
  return nullptr;
}

}  // namespace kalvoren::system_files
