// Windows keeps the command line in UTF-16; the narrow arguments are its
// code-page form, with "?" for what the code page lacks.
// clang-format off
#include <windows.h>
#include <shellapi.h>  // needs the types of windows.h
// clang-format on

#include "platform/command_line.h"
#include "platform/text.h"

namespace kalvoren {

std::vector<std::string> Utf8Arguments(std::size_t count) {
  int wide_count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &wide_count);
  if (wide == nullptr) return {};
  std::vector<std::string> arguments;
  // The runtime and CommandLineToArgvW split alike for ordinary command
  // lines; when they disagree, the narrow arguments stay the only ones.
  if (wide_count >= 1 && static_cast<std::size_t>(wide_count - 1) == count) {
    for (int i = 1; i < wide_count; ++i) {
      const std::wstring_view argument(wide[i]);
      const std::u16string units(argument.begin(), argument.end());
      arguments.emplace_back();
      (void)AppendUtf16AsText(TextEncoding::Utf8, units, arguments.back());
    }
  }
  LocalFree(wide);
  return arguments;
}

std::string NarrowArgument(std::string_view utf8) {
  std::string narrow;
  (void)AppendUtf16AsText(TextEncoding::Ansi, Utf8ToUtf16(utf8), narrow);
  return narrow;
}

}  // namespace kalvoren
