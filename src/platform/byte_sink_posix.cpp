// Standard streams and output files on POSIX, written with write(2).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "platform/interrupts.h"
#include "platform/link_rule.h"
#include "platform/system_error.h"
#include "platform/system_files.h"

namespace kalvoren::system_files {
namespace {

class FdSink : public ByteSink {
 public:
  FdSink(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~FdSink() override { (void)Close(); }
  bool Write(std::string_view bytes) override {
    if (fd_ < 0) return Failed("the file is closed");
    while (!bytes.empty()) {
      const ssize_t done = ::write(fd_, bytes.data(), bytes.size());
      if (done < 0 && errno == EINTR) continue;
      if (done < 0) return Failed(LastSystemError());
      if (done == 0) return Failed("nothing could be written");
      bytes.remove_prefix(static_cast<std::size_t>(done));
    }
    return true;
  }
  bool Flush() override { return true; }  // writes are not buffered here
  std::string Failure() const override { return failure_; }
  // Closes an owned descriptor; false when close reported a lost write.
  [[nodiscard]] bool Close() {
    if (!owned_ || fd_ < 0) return true;
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 || Failed(LastSystemError());
  }
  [[nodiscard]] int Descriptor() const { return fd_; }

 private:
  bool Failed(std::string reason) {
    if (failure_.empty()) failure_ = std::move(reason);
    return false;
  }

  int fd_;
  bool owned_;
  std::string failure_;
};

// A pipe or device: written where it is, so a reader on the other end sees
// the bytes as they come.
class InPlaceFile : public OutputFile {
 public:
  explicit InPlaceFile(int fd) : sink_(fd, true) {}
  ByteSink& Sink() override { return sink_; }
  std::string Failure() const override { return sink_.Failure(); }
  bool Close() override { return sink_.Close(); }
  bool Replace(KeepReplaced) override { return true; }
  void Revert() override {}
  void Settle() override {}

 private:
  FdSink sink_;
};

// The first free name `stem` + n, made by `make` (which fails with EEXIST
// while the name is taken); empty when none could be made.
template <typename Make>
std::string FreeName(const std::string& stem, Make make) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = stem + std::to_string(attempt);
    if (make(name)) return name;
    if (errno != EEXIST) return {};
  }
  return {};
}

// A regular file written beside its target and renamed over it, so that the
// target holds either its old bytes or all of the new ones.
class ReplacingFile : public OutputFile {
 public:
  ReplacingFile(int fd, std::string temporary, std::string stem, std::string target,
                mode_t new_mode)
      : sink_(fd, true),
        temporary_(std::move(temporary)),
        stem_(std::move(stem)),
        target_(std::move(target)),
        new_mode_(new_mode) {
    registered_.emplace(temporary_);
  }
  ~ReplacingFile() override {
    if (!replaced_) {
      (void)sink_.Close();
      ::unlink(temporary_.c_str());
    } else if (!kept_.empty()) {
      ::unlink(kept_.c_str());
    }
  }
  ByteSink& Sink() override { return sink_; }
  std::string Failure() const override { return failure_.empty() ? sink_.Failure() : failure_; }

  bool Close() override {
    // Written while readable by the user alone; the permissions it gets now
    // are the target's, or a new file's where there is none yet.
    struct stat existing {};
    const bool exists = ::stat(target_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    (void)::fchmod(sink_.Descriptor(), exists ? existing.st_mode & 07777 : new_mode_);
    return sink_.Close();
  }

  bool Replace(KeepReplaced keep) override {
    if (keep == KeepReplaced::Yes && !KeepTarget()) return false;
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
      failure_ = LastSystemError();
      // The old target is where it was, unless it moved aside.
      if (moved_aside_) {
        (void)::rename(kept_.c_str(), target_.c_str());
      } else if (!kept_.empty()) {
        ::unlink(kept_.c_str());
      }
      kept_.clear();
      return false;
    }
    replaced_ = true;
    registered_.reset();
    return true;
  }

  void Revert() override {
    if (kept_.empty()) {
      ::unlink(target_.c_str());
    } else {
      (void)::rename(kept_.c_str(), target_.c_str());
      kept_.clear();
    }
  }

  void Settle() override {
    if (!kept_.empty()) ::unlink(kept_.c_str());
    kept_.clear();
  }

 private:
  // A second name for the old target, so that Revert can put it back: a
  // hard link, which leaves the target in place; where the file system has
  // none, the target itself moves aside. No old target needs no name.
  bool KeepTarget() {
    struct stat existing {};
    if (::lstat(target_.c_str(), &existing) != 0) return true;
    kept_ = FreeName(stem_, [this](const std::string& name) {
      return ::link(target_.c_str(), name.c_str()) == 0;
    });
    if (!kept_.empty()) return true;
    kept_ = FreeName(stem_, [this](const std::string& name) {
      struct stat taken {};
      if (::lstat(name.c_str(), &taken) == 0) {
        errno = EEXIST;
        return false;
      }
      return ::rename(target_.c_str(), name.c_str()) == 0;
    });
    moved_aside_ = !kept_.empty();
    if (kept_.empty()) failure_ = LastSystemError();
    return !kept_.empty();
  }

  FdSink sink_;
  std::string temporary_;
  std::string stem_;  // temporary names are the stem and a number
  std::string target_;
  mode_t new_mode_;
  std::optional<RemovedOnInterrupt> registered_;  // while the temporary file is there
  std::string kept_;                              // the old target's second name
  bool moved_aside_ = false;
  bool replaced_ = false;
  std::string failure_;
};

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Where `path` leads: the chain of symbolic links it starts is followed to
// the first name that is no link (or does not exist yet), each link only
// where MayFollowLink allows it. The folders on the way are the kernel's to
// resolve. `refusal` names the link that may not be followed.
struct Resolution {
  std::string target;
  std::string refusal;
};

Resolution ResolveLinks(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat link {};
    if (::lstat(current.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return {current, {}};
    const std::string folder = FolderOf(current);
    struct stat place {};
    if (::stat(folder.c_str(), &place) == 0 &&
        !MayFollowLink({link.st_uid, place.st_uid, place.st_mode, ::geteuid()})) {
      return {{},
              (hop == 0 ? std::string("it is") : "it leads to " + current + ", which is") +
                  " a symbolic link in the shared folder " + folder +
                  " (sticky and writable by all) that belongs to another user; such a link is "
                  "not followed"};
    }
    std::vector<char> text(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : 255) + 1);
    const ssize_t length = ::readlink(current.c_str(), text.data(), text.size());
    if (length < 0 || static_cast<std::size_t>(length) >= text.size()) return {current, {}};
    const std::string next(text.data(), static_cast<std::size_t>(length));
    current = next.starts_with('/') ? next : folder + "/" + next;
  }
  return {{}, "too many levels of symbolic links"};
}

// The permissions a new file gets: all but those the umask takes away.
mode_t NewFileMode() {
  const mode_t mask = ::umask(022);
  (void)::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::unique_ptr<ByteSink> OpenStandardOutput() {
  return std::make_unique<FdSink>(1, false);
}
std::unique_ptr<ByteSink> OpenStandardError() {
  return std::make_unique<FdSink>(2, false);
}

Opened<OutputFile> CreateOutputFile(const std::string& path) {
  const Resolution resolution = ResolveLinks(path);
  if (!resolution.refusal.empty()) return {nullptr, resolution.refusal};
  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return {nullptr, "it is a folder"};
  if (exists && !S_ISREG(existing.st_mode)) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return {nullptr, LastSystemError()};
    return {std::make_unique<InPlaceFile>(fd), {}};
  }
  // A file the user may not write stays refused, as it was before renaming.
  if (exists && ::access(path.c_str(), W_OK) != 0) return {nullptr, LastSystemError()};
  const std::string& target = resolution.target;
  const std::string stem = target + ".tmp" + std::to_string(::getpid()) + "-";
  // Created and registered whole: an interrupt in between would leave it.
  const HeldInterrupts held;
  int fd = -1;
  std::string temporary = FreeName(stem, [&fd](const std::string& name) {
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    return fd >= 0;
  });
  if (temporary.empty()) return {nullptr, LastSystemError()};
  return {std::make_unique<ReplacingFile>(fd, std::move(temporary), stem, target, NewFileMode()),
          {}};
}

}  // namespace kalvoren::system_files
