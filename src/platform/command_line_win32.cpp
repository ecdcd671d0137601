// Windows keeps the command line in UTF-16; the narrow arguments are its
// code-page form, with "?" for what the code page lacks. A path whose
// folder or file names the code page cannot spell is given in its short
// (8.3) names where the volume keeps them, since the program opens files
// by their code-page names.
// clang-format off
#include <windows.h>
#include <shellapi.h>  // needs the types of windows.h
// clang-format on

#include <string>

#include "platform/command_line.h"
#include "platform/text.h"

namespace kalvoren {
namespace {

bool IsSeparator(char16_t unit) {
  return unit == u'\\' || unit == u'/';
}

// The short name of the file or folder `path` names, as its last part;
// empty when the system has none for it (no such file, or a volume without
// short names, which answers with the long name).
std::u16string ShortLastName(const std::u16string& path) {
  const auto* wide = reinterpret_cast<const wchar_t*>(path.c_str());
  const DWORD size = GetShortPathNameW(wide, nullptr, 0);
  if (size == 0) return {};
  std::u16string short_path(size, u'\0');
  const DWORD written =
      GetShortPathNameW(wide, reinterpret_cast<wchar_t*>(short_path.data()), size);
  if (written == 0 || written >= size) return {};
  short_path.resize(written);
  std::size_t start = short_path.size();
  while (start > 0 && !IsSeparator(short_path[start - 1])) --start;
  return short_path.substr(start);
}

// `units` as a path in which each part the code page cannot spell is
// replaced by its short name, part by part from the start, so that a file
// still to be made in such a folder is named too. A part without a short
// name stays as it is.
std::u16string WithShortNames(const std::u16string& units) {
  std::u16string result;
  std::u16string long_prefix;
  std::size_t start = 0;
  while (start <= units.size()) {
    std::size_t end = start;
    while (end < units.size() && !IsSeparator(units[end])) ++end;
    const std::u16string part = units.substr(start, end - start);
    long_prefix += part;
    std::string ansi;
    std::u16string replacement = part;
    if (!part.empty() && AppendUtf16AsText(TextEncoding::Ansi, part, ansi)) {
      const std::u16string short_name = ShortLastName(long_prefix);
      if (!short_name.empty()) replacement = short_name;
    }
    result += replacement;
    if (end == units.size()) break;
    result += units[end];
    long_prefix += units[end];
    start = end + 1;
  }
  return result;
}

}  // namespace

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
  const std::u16string units = Utf8ToUtf16(utf8);
  std::string narrow;
  if (!AppendUtf16AsText(TextEncoding::Ansi, units, narrow)) return narrow;
  narrow.clear();
  (void)AppendUtf16AsText(TextEncoding::Ansi, WithShortNames(units), narrow);
  return narrow;
}

}  // namespace kalvoren
