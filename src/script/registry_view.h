// Which registry view a script's keys go to, and the root each line names.
// With the 64-bit view (option -64) every key of HKEY_LOCAL_MACHINE,
// HKEY_CLASSES_ROOT and HKEY_CURRENT_USER is written with the root HKLM64,
// HKCR64 or HKCU64, which an installer writes into the 64-bit view whatever
// its own view; its path stays as the source has it, WOW6432Node included.
// Every writer of key lines (script, uninstall file) takes its roots here.
#pragma once

#include <cstdint>
#include <string_view>

namespace kalvoren {

enum class RegistryView {
  Default,  // the roots as the source names them
  Native64  // option -64: the source is a 64-bit registry
};

// The root a line names for a key whose root the source spells `root` (long
// or short name, any letter case); other roots come back unchanged.
[[nodiscard]] std::string_view ScriptRoot(std::string_view root, RegistryView view);

// The access rights for opening live keys: the 64-bit view adds the flag
// that makes a 32-bit program see the 64-bit registry.
[[nodiscard]] std::uint32_t KeyReadRights(RegistryView view);

// True when a segment of `key_path` is WOW6432Node (any letter case): the
// 32-bit view's keys as a 64-bit registry holds them.
[[nodiscard]] bool HasWow64Segment(std::string_view key_path);

}  // namespace kalvoren
