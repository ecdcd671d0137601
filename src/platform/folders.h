// The machine's Windows folder and system folder as the operating system
// reports them, without a trailing backslash. Nothing on a platform that has
// no Windows folders; empty text when the system cannot tell or the path
// does not fit 260 characters.
#pragma once

#include <optional>
#include <string>

namespace kalvoren {

[[nodiscard]] std::optional<std::string> SystemWindowsFolder();
[[nodiscard]] std::optional<std::string> SystemSystemFolder();

}  // namespace kalvoren
