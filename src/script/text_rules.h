// Making names and strings safe for the NSIS string syntax, and the special
// folder substitution: paths of four well-known folders become the NSIS
// variables for the same folders on the machine that runs the installer.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kalvoren {

struct FolderEntry {
  std::string path;           // empty, or ends with one backslash
  std::string_view variable;  // NSIS folder variable, ends with a backslash
};

// Four entries in the order of substitution: each folder comes before any
// folder that usually contains it.
struct FolderTable {
  static constexpr std::size_t kCommonFiles = 0;
  static constexpr std::size_t kProgramFiles = 1;
  static constexpr std::size_t kSystem = 2;
  static constexpr std::size_t kWindows = 3;
  std::array<FolderEntry, 4> entries{
      {{"", "$COMMONFILES\\"}, {"", "$PROGRAMFILES\\"}, {"", "$SYSDIR\\"}, {"", "$WINDIR\\"}}};
};

// The run-wide state the escapes read.
struct TextRules {
  FolderTable folders;
  bool SuppressFolders = false;   // option -s: escape quotes, substitute no folder
  bool TextPreprocessed = false;  // dollar signs of quoted REG text already doubled
};

[[nodiscard]] std::string EscapeQuotesAndFolders(std::string_view text, const TextRules& rules);
// Names and strings read from the live registry.
[[nodiscard]] std::string EscapeRegistryText(std::string_view text, const TextRules& rules);
// Names and strings of a REG file, their enclosing quotes already removed.
[[nodiscard]] std::string EscapeRegText(std::string_view text, const TextRules& rules);
// Key paths of both converters: "$", CR, LF, vertical tab, form feed and the
// double quote escaped; no folder substitution.
[[nodiscard]] std::string EscapeKeyText(std::string_view text);

// The same escapes appended to `out`, which must not hold `text`: a caller
// that keeps its buffers from call to call builds its tokens without
// allocating.
void AppendEscapedRegText(std::string_view text, const TextRules& rules, std::string& out);
void AppendEscapedKeyText(std::string_view text, std::string& out);

}  // namespace kalvoren
