// The file-system questions the driver and the REG reader ask.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace kalvoren {

// True when something other than a directory exists by `name`.
[[nodiscard]] bool IsExistingFile(const std::string& name);

// `name` expanded to a full path against the current folder: on Windows by
// the rules of GetFullPathNameA, on POSIX absolute and lexically normal. No
// length limit on either.
std::string FullPathName(const std::string& name);

// True when both names exist and are the same file, however spelled (same
// device and file identity).
[[nodiscard]] bool IsSameFile(const std::string& a, const std::string& b);

// A file opened for reading, read front to back in chunks.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // Reads up to `size` bytes into `buffer`; returns the count, 0 at the end.
  // Throws ConversionError when the read fails.
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
};

// Null when the file cannot be opened for reading.
std::unique_ptr<InputFile> OpenInputFile(const std::string& path);

}  // namespace kalvoren
