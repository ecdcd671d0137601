#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system_files.h"

namespace kalvoren::system_files {
namespace {

class FdSink : public ByteSink {
 public:
  FdSink(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~FdSink() override {
    if (owned_) ::close(fd_);
  }
  bool Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t done = ::write(fd_, bytes.data(), bytes.size());
      if (done < 0 && errno == EINTR) continue;
      if (done <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(done));
    }
    return true;
  }
  bool Flush() override { return true; }  // writes are not buffered here

 private:
  int fd_;
  bool owned_;
};

}  // namespace

std::unique_ptr<ByteSink> OpenStandardOutput() {
  return std::make_unique<FdSink>(1, false);
}
std::unique_ptr<ByteSink> OpenStandardError() {
  return std::make_unique<FdSink>(2, false);
}

std::unique_ptr<ByteSink> CreateOutputFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  return std::make_unique<FdSink>(fd, true);
}

}  // namespace kalvoren::system_files
