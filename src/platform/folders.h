// The machine's Windows folder and system folder, without a trailing
// backslash; empty text when the system cannot tell or the path does not fit
// 260 characters.
#pragma once

#include <string>

namespace kalvoren {

std::string WindowsFolder();
std::string SystemFolder();

}  // namespace kalvoren
