// The failure that ends a conversion after its begin banner: the source can
// no longer be read, memory ran out, or a registry read failed. The converter
// writes the end banner and releases what it holds on the way out (RAII); the
// driver reports the message and exits with its own code.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace kalvoren {

class ConversionError : public std::runtime_error {
 public:
  explicit ConversionError(const std::string& message) : std::runtime_error(message) {}
};

// A file that could not be read on: its name as it was opened, and the
// system's reason. The message is both, so that a catcher that knows no
// better still names the file.
class InputError : public ConversionError {
 public:
  InputError(std::string file, std::string reason)
      : ConversionError("\"" + file + "\": " + reason),
        file_(std::move(file)),
        reason_(std::move(reason)) {}
  [[nodiscard]] const std::string& File() const { return file_; }
  [[nodiscard]] const std::string& Reason() const { return reason_; }

 private:
  std::string file_;
  std::string reason_;
};

}  // namespace kalvoren
