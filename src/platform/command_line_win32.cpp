// Windows keeps the command line in UTF-16; the narrow arguments are its
// code-page form.
// clang-format off
#include <windows.h>
#include <shellapi.h>  // needs the types of windows.h
// clang-format on

#include "platform/command_line.h"
#include "platform/text.h"

namespace kalvoren {

std::vector<std::string> Utf8Arguments(const std::vector<std::string>& narrow) {
  std::vector<std::string> arguments;
  int wide_count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &wide_count);
  // The runtime and CommandLineToArgvW split alike for ordinary command
  // lines; when they disagree, the narrow arguments are all there is.
  if (wide != nullptr && wide_count >= 1 &&
      static_cast<std::size_t>(wide_count - 1) == narrow.size()) {
    for (int i = 1; i < wide_count; ++i) {
      const std::wstring_view argument(wide[i]);
      arguments.push_back(WideArgumentAsUtf8(std::u16string(argument.begin(), argument.end())));
    }
  } else {
    for (const std::string& argument : narrow) {
      arguments.emplace_back();
      AppendAnsiAsText(TextEncoding::Utf8, argument, arguments.back());
    }
  }
  if (wide != nullptr) LocalFree(wide);
  return arguments;
}

std::string NarrowArgument(std::string_view utf8) {
  std::string narrow;
  (void)AppendUtf16AsText(TextEncoding::Ansi, Utf8ToUtf16(utf8), narrow);
  return narrow;
}

}  // namespace kalvoren
