// Without a Windows of its own, POSIX describes a standard Windows layout, so
// a REG file exported on Windows gets its folders substituted here too.
#include "platform/folders.h"

namespace kalvoren {

std::string WindowsFolder() { return "C:\\Windows"; }
std::string SystemFolder() { return "C:\\Windows\\System32"; }

}  // namespace kalvoren
