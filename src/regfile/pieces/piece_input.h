// The inputs a piece of a REG file is read from when it is not read where
// it lies in memory: bytes held, then the rest of a file; or a file read
// front to back from an offset on, through its reads at offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>
#include <utility>

#include "platform/file_system.h"

namespace kalvoren {

// Serves `bytes`, then what `rest` reads (when set), then throws `failure`
// (when set) where the bytes end.
class BytesThenInput final : public InputFile {
 public:
  BytesThenInput(std::string_view bytes, InputFile* rest, std::exception_ptr failure = nullptr)
      : bytes_(bytes), rest_(rest), failure_(std::move(failure)) {}
  std::size_t Read(char* buffer, std::size_t size) override;

 private:
  std::string_view bytes_;
  InputFile* rest_;
  std::exception_ptr failure_;
};

// Reads `file` front to back from `offset` on, at offsets.
class InputFromOffset final : public InputFile {
 public:
  InputFromOffset(InputFile& file, std::uint64_t offset) : file_(file), offset_(offset) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t count = file_.ReadAt(offset_, buffer, size);
    offset_ += count;
    return count;
  }

 private:
  InputFile& file_;
  std::uint64_t offset_;
};

}  // namespace kalvoren
