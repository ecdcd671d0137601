// A sink that keeps what it receives in memory, for the tests and the fuzz
// targets. It can be told to fail after a number of bytes, like a full disk.
#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "platform/byte_sink.h"

namespace kalvoren {

class StringSink : public ByteSink {
 public:
  explicit StringSink(std::shared_ptr<std::string> bytes,
                      std::size_t capacity = std::numeric_limits<std::size_t>::max())
      : bytes_(std::move(bytes)), capacity_(capacity) {}

  bool Write(std::string_view bytes) override {
    if (bytes_->size() + bytes.size() > capacity_) {
      bytes_->append(bytes.substr(0, capacity_ - bytes_->size()));
      return false;
    }
    bytes_->append(bytes);
    return true;
  }
  bool Flush() override { return true; }

 private:
  std::shared_ptr<std::string> bytes_;
  std::size_t capacity_;
};

}  // namespace kalvoren
