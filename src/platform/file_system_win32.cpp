#include <windows.h>

#include <optional>
#include <vector>

#include "base/conversion_error.h"
#include "platform/system_error.h"
#include "platform/system_files.h"

namespace kalvoren::system_files {

bool IsExistingFile(const std::string& name) {
  const DWORD attributes = GetFileAttributesA(name.c_str());
  return !name.empty() && attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsDirectory(const std::string& name) {
  const DWORD attributes = GetFileAttributesA(name.c_str());
  return !name.empty() && attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string FullPathName(const std::string& name) {
  // Asked twice when needed: the first answer tells the size a long path needs.
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        GetFullPathNameA(name.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) return name;
    if (length < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(length + 1);
  }
}

namespace {

bool FileIdentity(const std::string& name, BY_HANDLE_FILE_INFORMATION& info) {
  HANDLE handle =
      CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  return known;
}

class Win32InputFile : public InputFile {
 public:
  // `size` is the size of a disk file when it was opened.
  Win32InputFile(HANDLE handle, std::string name, std::optional<ULONGLONG> size)
      : handle_(handle), name_(std::move(name)), size_(size) {}
  ~Win32InputFile() override { CloseHandle(handle_); }
  std::size_t Read(char* buffer, std::size_t size) override {
    // A disk file is read at the offset kept here: a read at an offset
    // (ReadAt) moves the handle's own file pointer.
    if (size_) {
      const std::size_t count = ReadAt(read_, buffer, size);
      read_ += count;
      return count;
    }
    DWORD done = 0;
    const DWORD wanted = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
    if (!ReadFile(handle_, buffer, wanted, &done, nullptr)) {
      // The writing end of a pipe closed: the end of its data.
      if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
      throw InputError(name_, LastSystemError());
    }
    read_ += done;
    return done;
  }

  bool ReadsAt() const override { return size_.has_value(); }

  std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override {
    DWORD done = 0;
    const DWORD wanted = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
    // An offset of its own on a handle opened for synchronous reads: the
    // calls of several threads are each read where they ask. (Windows
    // moves the handle's file pointer all the same, which Read does not
    // use for a disk file.)
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    if (!ReadFile(handle_, buffer, wanted, &done, &at)) {
      if (GetLastError() != ERROR_HANDLE_EOF) throw InputError(name_, LastSystemError());
      done = 0;
    }
    // A file that ends early was cut while it was read: what came is not
    // all of it, whatever it holds.
    if (done == 0 && wanted != 0 && size_ && offset < *size_) {
      throw InputError(name_, ShrankReason(offset, *size_));
    }
    return done;
  }

 private:
  HANDLE handle_;
  std::string name_;
  std::optional<ULONGLONG> size_;
  ULONGLONG read_ = 0;
};

}  // namespace

bool IsSameFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION first{};
  BY_HANDLE_FILE_INFORMATION second{};
  if (!FileIdentity(a, first) || !FileIdentity(b, second)) return false;
  return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

Opened<InputFile> OpenInputFile(const std::string& path, InputKind kind) {
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {nullptr, LastSystemError()};
  // Opening a pipe or a device waits for nothing on Windows; its type is
  // known once it is open.
  const bool disk = GetFileType(handle) == FILE_TYPE_DISK;
  if (kind == InputKind::RegularFile && !disk) {
    CloseHandle(handle);
    return {nullptr, "it is no regular file", true};
  }
  std::optional<ULONGLONG> size;
  LARGE_INTEGER bytes{};
  if (disk && GetFileSizeEx(handle, &bytes)) size = static_cast<ULONGLONG>(bytes.QuadPart);
  return {std::make_unique<Win32InputFile>(handle, path, size), {}};
}

}  // namespace kalvoren::system_files
