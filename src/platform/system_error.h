// The system's own words for a failure, so that a message can say why an
// operation failed: strerror on POSIX, the system's message table on
// Windows.
#pragma once

#include <string>

namespace kalvoren {

// The text for the error code `code`: an errno value on POSIX, a Windows
// error code on Windows. Never empty; without a trailing period or line end.
[[nodiscard]] std::string SystemErrorText(unsigned long code);

// The text for the failure the last system call reported (errno, or
// GetLastError on Windows).
[[nodiscard]] std::string LastSystemError();

}  // namespace kalvoren
