/*
 * Turns errno values into messages through strerror, copied into an owned string.
 */
#include <cerrno>
#include <cstring>

#include "platform/system_error.h"

namespace kalvoren {

std::string SystemErrorText(unsigned long code) {
  const char* text = std::strerror(static_cast<int>(code));
  // With no text from strerror, code 7 becomes "error 7".
  return text != nullptr && *text != '\0' ? std::string(text) : "error " + std::to_string(code);
}

std::string LastSystemError() {
  return SystemErrorText(static_cast<unsigned long>(errno));
}

}  // namespace kalvoren
