#include <windows.h>

#include "platform/system_files.h"

namespace kalvoren::system_files {
namespace {

// Writes straight to a handle, so no C runtime text mode adds carriage
// returns: the streams above already wrote them.
class HandleSink : public ByteSink {
 public:
  HandleSink(HANDLE handle, bool owned) : handle_(handle), owned_(owned) {}
  ~HandleSink() override {
    if (owned_) CloseHandle(handle_);
  }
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
    return FlushFileBuffers(handle_) != 0;
  }

 private:
  HANDLE handle_;
  bool owned_;
};

}  // namespace

std::unique_ptr<ByteSink> OpenStandardOutput() {
  return std::make_unique<HandleSink>(GetStdHandle(STD_OUTPUT_HANDLE), false);
}

std::unique_ptr<ByteSink> OpenStandardError() {
  return std::make_unique<HandleSink>(GetStdHandle(STD_ERROR_HANDLE), false);
}

std::unique_ptr<ByteSink> CreateOutputFile(const std::string& path) {
  // OPEN_ALWAYS then truncation, rather than CREATE_ALWAYS, so an existing
  // hidden or system file is emptied instead of refused.
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  if (!SetEndOfFile(handle)) {
    CloseHandle(handle);
    return nullptr;
  }
  return std::make_unique<HandleSink>(handle, true);
}

}  // namespace kalvoren::system_files
