/*
 * Answers questions about names through stat, and reads files through a descriptor that
 * OpenInputFile opens and PosixInputFile then owns and closes. The size fstat reports for a
 * regular file travels with the descriptor: it makes ReadAt available and tells a true end from
 * one that came too early. Other kinds of file carry no size, so a read of nothing is simply their
 * end. Failures while opening come back as a reason, later ones are thrown as InputError.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>

#include "base/conversion_error.h"
#include "platform/system_error.h"
#include "platform/system_files.h"

namespace kalvoren::system_files {

// stat follows symbolic links, so a link whose target is gone does not count as existing.
bool IsExistingFile(const std::string& name) {
  struct stat info {};
  return !name.empty() && ::stat(name.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool IsDirectory(const std::string& name) {
  struct stat info {};
  return !name.empty() && ::stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string FullPathName(const std::string& name) {
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(name, error);
  if (error) return name;
  // The ".." parts are resolved by text alone: "/a/link/../b" becomes "/a/b" even where the link
  // leads elsewhere.
  return full.lexically_normal().string();
}

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
  // Inode numbers are unique only within one file system, so the device must match too.
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

namespace {

// What a file that is no regular file is, for the reason of a refusal.
std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a folder";
  if (S_ISFIFO(mode)) return "it is a pipe (FIFO)";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device";
  if (S_ISSOCK(mode)) return "it is a socket";
  return "it is no regular file";
}

class PosixInputFile : public InputFile {
 public:
  // `size` is the size of a regular file when it was opened.
  PosixInputFile(int fd, std::string name, std::optional<off_t> size)
      : fd_(fd), name_(std::move(name)), size_(size) {}
  ~PosixInputFile() override { ::close(fd_); }
  std::size_t Read(char* buffer, std::size_t size) override {
    for (;;) {
      const ssize_t done = ::read(fd_, buffer, size);
      if (done > 0) {
        read_ += done;
        return static_cast<std::size_t>(done);
      }
      // With a size of 100 and 60 bytes read so far, nothing more coming throws; a request for 0
      // bytes also gives 0 here, and proves no end.
      if (done == 0) {
        // A file that ends early was cut while it was read: what came is
        // not all of it, whatever it holds.
        if (size_ && read_ < *size_ && size != 0) {
          throw InputError(name_, ShrankReason(static_cast<std::uint64_t>(read_),
                                               static_cast<std::uint64_t>(*size_)));
        }
        return 0;
      }
      if (errno != EINTR) throw InputError(name_, LastSystemError());
    }
  }

  bool ReadsAt() const override { return size_.has_value(); }

  std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override {
    for (;;) {
      // pread leaves the descriptor's offset alone and read_ is not touched, so calls at different
      // offsets need no lock.
      const ssize_t done = ::pread(fd_, buffer, size, static_cast<off_t>(offset));
      if (done > 0) return static_cast<std::size_t>(done);
      if (done == 0) {
        if (size_ && offset < static_cast<std::uint64_t>(*size_) && size != 0) {
          throw InputError(name_, ShrankReason(offset, static_cast<std::uint64_t>(*size_)));
        }
        return 0;
      }
      if (errno != EINTR) throw InputError(name_, LastSystemError());
    }
  }

 private:
  int fd_;
  std::string name_;
  std::optional<off_t> size_;
  off_t read_ = 0;
};

}  // namespace

Opened<InputFile> OpenInputFile(const std::string& path, InputKind kind) {
  // Without waiting for a writer: whether the file is a regular one is known
  // only once it is open.
  const int flags = O_RDONLY | O_CLOEXEC | (kind == InputKind::RegularFile ? O_NONBLOCK : 0);
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return {nullptr, LastSystemError()};
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // Taken before close, which may overwrite errno.
    std::string reason = LastSystemError();
    ::close(fd);
    return {nullptr, std::move(reason)};
  }
  const bool regular = S_ISREG(info.st_mode);
  if (kind == InputKind::RegularFile) {
    if (!regular) {
      ::close(fd);
      return {nullptr, KindOf(info.st_mode), true};
    }
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  // A regular file that reports size 0, as many in /proc do, never counts as shrunk, since no
  // offset lies below 0.
  std::optional<off_t> size;
  if (regular) size = info.st_size;
  return {std::make_unique<PosixInputFile>(fd, path, size), {}};
}

}  // namespace kalvoren::system_files
