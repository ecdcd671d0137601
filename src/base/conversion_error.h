// The failure that ends a conversion after its begin banner: the source can
// no longer be read, memory ran out, or a registry read failed. The converter
// writes the end banner and releases what it holds on the way out (RAII); the
// driver reports the message and exits with its own code.
#pragma once

#include <stdexcept>
#include <string>

namespace kalvoren {

class ConversionError : public std::runtime_error {
 public:
  explicit ConversionError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace kalvoren
