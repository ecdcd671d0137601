// Standard streams and output files on Windows, written with WriteFile.
#include <windows.h>

#include <optional>
#include <string>

#include "platform/interrupts.h"
#include "platform/system_error.h"
#include "platform/system_files.h"

namespace kalvoren::system_files {
namespace {

// Writes straight to a handle, so no C runtime text mode adds carriage
// returns: the streams above already wrote them.
class HandleSink : public ByteSink {
 public:
  HandleSink(HANDLE handle, bool owned) : handle_(handle), owned_(owned) {}
  ~HandleSink() override { (void)Close(); }
  bool Write(std::string_view bytes) override {
    if (handle_ == INVALID_HANDLE_VALUE || handle_ == nullptr) {
      return Failed("the file is closed");
    }
    while (!bytes.empty()) {
      const DWORD chunk = bytes.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(bytes.size());
      DWORD done = 0;
      if (!WriteFile(handle_, bytes.data(), chunk, &done, nullptr)) {
        return Failed(LastSystemError());
      }
      if (done == 0) return Failed("nothing could be written");
      bytes.remove_prefix(done);
    }
    return true;
  }
  bool Flush() override {
    if (!owned_) return true;  // consoles and pipes need no flush
    if (handle_ == INVALID_HANDLE_VALUE) return Failed("the file is closed");
    // A device such as NUL cannot be flushed, and needs not be.
    return GetFileType(handle_) != FILE_TYPE_DISK || FlushFileBuffers(handle_) != 0 ||
           Failed(LastSystemError());
  }
  std::string Failure() const override { return failure_; }
  // Closes an owned handle; false when that failed.
  [[nodiscard]] bool Close() {
    if (!owned_ || handle_ == INVALID_HANDLE_VALUE) return true;
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) != 0 || Failed(LastSystemError());
  }

 private:
  bool Failed(std::string reason) {
    if (failure_.empty()) failure_ = std::move(reason);
    return false;
  }

  HANDLE handle_;
  bool owned_;
  std::string failure_;
};

// A pipe or device: written where it is.
class InPlaceFile : public OutputFile {
 public:
  explicit InPlaceFile(HANDLE handle) : sink_(handle, true) {}
  ByteSink& Sink() override { return sink_; }
  std::string Failure() const override { return sink_.Failure(); }
  bool Close() override { return sink_.Close(); }
  bool Replace(KeepReplaced) override { return true; }
  void Revert() override {}
  void Settle() override {}

 private:
  HandleSink sink_;
};

// The first free name `stem` + n, made by `make` (which fails with
// ERROR_FILE_EXISTS or ERROR_ALREADY_EXISTS while the name is taken); empty
// when none could be made.
template <typename Make>
std::string FreeName(const std::string& stem, Make make) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = stem + std::to_string(attempt);
    if (make(name)) return name;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

// A regular file written beside its target and moved over it, so that the
// target holds either its old bytes or all of the new ones.
class ReplacingFile : public OutputFile {
 public:
  ReplacingFile(HANDLE handle, std::string temporary, std::string stem, std::string target,
                DWORD kept_attributes)
      : sink_(handle, true),
        temporary_(std::move(temporary)),
        stem_(std::move(stem)),
        target_(std::move(target)),
        kept_attributes_(kept_attributes) {
    registered_.emplace(temporary_);
  }
  ~ReplacingFile() override {
    if (!replaced_) {
      (void)sink_.Close();
      DeleteFileA(temporary_.c_str());
    } else if (!kept_.empty()) {
      DeleteFileA(kept_.c_str());
    }
  }
  ByteSink& Sink() override { return sink_; }
  std::string Failure() const override { return failure_.empty() ? sink_.Failure() : failure_; }
  bool Close() override { return sink_.Close(); }

  bool Replace(KeepReplaced keep) override {
    if (keep == KeepReplaced::Yes && !KeepTarget()) return false;
    if (!MoveFileExA(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      failure_ = LastSystemError();
      // The old target is where it was, unless it moved aside.
      if (moved_aside_) {
        MoveFileExA(kept_.c_str(), target_.c_str(), 0);
      } else if (!kept_.empty()) {
        DeleteFileA(kept_.c_str());
      }
      kept_.clear();
      return false;
    }
    replaced_ = true;
    registered_.reset();
    if (kept_attributes_ != 0) SetFileAttributesA(target_.c_str(), kept_attributes_);
    return true;
  }

  void Revert() override {
    if (kept_.empty()) {
      DeleteFileA(target_.c_str());
    } else {
      MoveFileExA(kept_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING);
      kept_.clear();
    }
  }

  void Settle() override {
    if (!kept_.empty()) DeleteFileA(kept_.c_str());
    kept_.clear();
  }

 private:
  // A second name for the old target, so that Revert can put it back: a
  // hard link, which leaves the target in place; where the volume has none,
  // the target itself moves aside. No old target needs no name.
  bool KeepTarget() {
    if (GetFileAttributesA(target_.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
    kept_ = FreeName(stem_, [this](const std::string& name) {
      return CreateHardLinkA(name.c_str(), target_.c_str(), nullptr) != 0;
    });
    if (!kept_.empty()) return true;
    kept_ = FreeName(stem_, [this](const std::string& name) {
      return MoveFileExA(target_.c_str(), name.c_str(), 0) != 0;
    });
    moved_aside_ = !kept_.empty();
    if (kept_.empty()) failure_ = LastSystemError();
    return !kept_.empty();
  }

  HandleSink sink_;
  std::string temporary_;
  std::string stem_;  // temporary names are the stem and a number
  std::string target_;
  DWORD kept_attributes_;
  std::optional<RemovedOnInterrupt> registered_;  // while the temporary file is there
  std::string kept_;                              // the old target's second name
  bool moved_aside_ = false;
  bool replaced_ = false;
  std::string failure_;
};

}  // namespace

std::unique_ptr<ByteSink> OpenStandardOutput() {
  return std::make_unique<HandleSink>(GetStdHandle(STD_OUTPUT_HANDLE), false);
}

std::unique_ptr<ByteSink> OpenStandardError() {
  return std::make_unique<HandleSink>(GetStdHandle(STD_ERROR_HANDLE), false);
}

Opened<OutputFile> CreateOutputFile(const std::string& path) {
  // Opening an existing target for writing tells a device from a disk file
  // and refuses a read-only file before anything is read.
  DWORD kept_attributes = 0;
  HANDLE existing = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (existing != INVALID_HANDLE_VALUE) {
    if (GetFileType(existing) != FILE_TYPE_DISK)
      return {std::make_unique<InPlaceFile>(existing), {}};
    CloseHandle(existing);
    // A hidden or system file stays so after it is replaced.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      kept_attributes = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    }
  } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
    return {nullptr, LastSystemError()};
  }
  const std::string stem = path + ".tmp" + std::to_string(GetCurrentProcessId()) + "-";
  // No other process may open the temporary file while it is written; it
  // may be deleted, which the interrupt handler does. Created and
  // registered whole: an interrupt in between would leave it.
  const HeldInterrupts held;
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::string temporary = FreeName(stem, [&handle](const std::string& name) {
    handle = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle != INVALID_HANDLE_VALUE;
  });
  if (temporary.empty()) return {nullptr, LastSystemError()};
  return {
      std::make_unique<ReplacingFile>(handle, std::move(temporary), stem, path, kept_attributes),
      {}};
}

}  // namespace kalvoren::system_files
