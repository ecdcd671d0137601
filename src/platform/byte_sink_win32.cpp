// Standard streams and output files on Windows, written with WriteFile.
#include <windows.h>

#include <string>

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
    if (handle_ == INVALID_HANDLE_VALUE || handle_ == nullptr) return false;
    while (!bytes.empty()) {
      const DWORD chunk = bytes.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(bytes.size());
      DWORD done = 0;
      if (!WriteFile(handle_, bytes.data(), chunk, &done, nullptr) || done == 0) return false;
      bytes.remove_prefix(done);
    }
    return true;
  }
  bool Flush() override {
    if (!owned_) return true;  // consoles and pipes need no flush
    if (handle_ == INVALID_HANDLE_VALUE) return false;
    // A device such as NUL cannot be flushed, and needs not be.
    return GetFileType(handle_) != FILE_TYPE_DISK || FlushFileBuffers(handle_) != 0;
  }
  // Closes an owned handle; false when that failed.
  [[nodiscard]] bool Close() {
    if (!owned_ || handle_ == INVALID_HANDLE_VALUE) return true;
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) != 0;
  }

 private:
  HANDLE handle_;
  bool owned_;
};

// A pipe or device: written where it is.
class InPlaceFile : public OutputFile {
 public:
  explicit InPlaceFile(HANDLE handle) : sink_(handle, true) {}
  ByteSink& Sink() override { return sink_; }
  bool Commit() override { return sink_.Close(); }

 private:
  HandleSink sink_;
};

// A regular file written beside its target and moved over it, so that the
// target holds either its old bytes or all of the new ones.
class ReplacingFile : public OutputFile {
 public:
  ReplacingFile(HANDLE handle, std::string temporary, std::string target, DWORD kept_attributes)
      : sink_(handle, true),
        temporary_(std::move(temporary)),
        target_(std::move(target)),
        kept_attributes_(kept_attributes) {}
  ~ReplacingFile() override {
    if (pending_) {
      (void)sink_.Close();
      DeleteFileA(temporary_.c_str());
    }
  }
  ByteSink& Sink() override { return sink_; }
  bool Commit() override {
    pending_ = false;
    if (!sink_.Close() ||
        !MoveFileExA(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      DeleteFileA(temporary_.c_str());
      return false;
    }
    if (kept_attributes_ != 0) SetFileAttributesA(target_.c_str(), kept_attributes_);
    return true;
  }

 private:
  HandleSink sink_;
  std::string temporary_;
  std::string target_;
  DWORD kept_attributes_;
  bool pending_ = true;
};

}  // namespace

std::unique_ptr<ByteSink> OpenStandardOutput() {
  return std::make_unique<HandleSink>(GetStdHandle(STD_OUTPUT_HANDLE), false);
}

std::unique_ptr<ByteSink> OpenStandardError() {
  return std::make_unique<HandleSink>(GetStdHandle(STD_ERROR_HANDLE), false);
}

std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path) {
  // Opening an existing target for writing tells a device from a disk file
  // and refuses a read-only file before anything is read.
  DWORD kept_attributes = 0;
  HANDLE existing = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (existing != INVALID_HANDLE_VALUE) {
    if (GetFileType(existing) != FILE_TYPE_DISK) return std::make_unique<InPlaceFile>(existing);
    CloseHandle(existing);
    // A hidden or system file stays so after it is replaced.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      kept_attributes = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    }
  } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
    return nullptr;
  }
  const std::string stem = path + ".tmp" + std::to_string(GetCurrentProcessId()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temporary = stem + std::to_string(attempt);
    HANDLE handle = CreateFileA(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      return std::make_unique<ReplacingFile>(handle, std::move(temporary), path, kept_attributes);
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return nullptr;
  }
  return nullptr;
}

}  // namespace kalvoren::system_files
