// Making names and strings safe for the NSIS string syntax, and the special
// folder substitution: paths of well-known folders become the NSIS
// variables for the same folders on the machine that runs the installer,
// and the folders of -map their TEXT. The escapes are in text_escape.h,
// the special-folder search in folder_search.h and the maps in
// folder_maps.h; this header is all a converter needs.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace kalvoren {

struct FolderEntry {
  std::string path;           // empty, or ends with one backslash
  std::string_view variable;  // NSIS folder variable, ends with a backslash
};

// Six entries in the order of substitution: each folder comes before any
// folder that usually contains it. The two "(x86)" folders are found only
// for a 64-bit source (option -64), which also names the other two by their
// 64-bit variables; otherwise they stay empty and take no part.
struct FolderTable {
  static constexpr std::size_t kCount = 6;
  static constexpr std::size_t kCommonFiles32 = 0;
  static constexpr std::size_t kCommonFiles = 1;
  static constexpr std::size_t kProgramFiles32 = 2;
  static constexpr std::size_t kProgramFiles = 3;
  static constexpr std::size_t kSystem = 4;
  static constexpr std::size_t kWindows = 5;
  std::array<FolderEntry, kCount> entries{{{"", "$COMMONFILES32\\"},
                                           {"", "$COMMONFILES\\"},
                                           {"", "$PROGRAMFILES32\\"},
                                           {"", "$PROGRAMFILES\\"},
                                           {"", "$SYSDIR\\"},
                                           {"", "$WINDIR\\"}}};
};

// A folder of option -map: its path becomes the text, which is NSIS text
// and written as it stands (see folder_maps.h for what it may hold).
struct FolderMap {
  std::string path;  // escaped as names and strings are; no backslash at its end
  std::string text;
};

// The run-wide state the escapes read: set up before a conversion, constant
// during it.
struct TextRules {
  FolderTable folders;
  bool SuppressFolders = false;            // option -s: escape quotes, substitute no folder
  TextEncoding text = TextEncoding::Ansi;  // the run's text: option -utf8 makes it UTF-8
  // Option -map, longest path first. A map replaces its folder where a path
  // begins and a backslash follows it or the text ends there, before the
  // special folders
  // and whatever -s says; the special folders are then substituted in the
  // text around it, never in a map's text.
  std::vector<FolderMap> maps;

  // What the escapes know of these rules before they see any text: the
  // folder search and the maps' search (text_rules.cpp).
  struct Facts;

  // Called once the fields above are final: the escapes then read the facts
  // made here instead of making them for each text. Rules that are never
  // sealed give the same text, only more slowly.
  void Seal();
  // The facts made by Seal(), or null for rules not sealed.
  [[nodiscard]] const Facts* SealedFacts() const { return facts_.get(); }

 private:
  std::shared_ptr<const Facts> facts_;  // shared by copies, which read it only
};

// Names and strings read from the live registry.
[[nodiscard]] std::string EscapeRegistryText(std::string_view text, const TextRules& rules);
// Names and strings of a REG file, their enclosing quotes already removed
// and their REG escapes still in them: "\\" is a backslash, "\"" a quote,
// "\n" and "\r" a line feed and a carriage return, and a backslash before
// any other character stands for that character alone, as the registry
// editor reads them.
[[nodiscard]] std::string EscapeRegText(std::string_view text, const TextRules& rules);
// Key paths of both converters: "$", CR, LF, vertical tab, form feed and the
// double quote escaped; no folder substitution.
[[nodiscard]] std::string EscapeKeyText(std::string_view text, TextEncoding encoding);

// The same escapes appended to `out`, which must not hold `text`: a caller
// that keeps its buffers from call to call builds its tokens without
// allocating.
void AppendEscapedRegText(std::string_view text, const TextRules& rules, std::string& out);
void AppendEscapedRegistryText(std::string_view text, const TextRules& rules, std::string& out);
void AppendEscapedKeyText(std::string_view text, std::string& out, TextEncoding encoding);

// Value names, of a REG file and of the registry: the escapes and special
// folders of the text above, but no folder map. A map makes a folder of
// the data the target machine's; a name is what the registry finds a value
// by, and the same value under a mapped name would be another value.
void AppendEscapedRegName(std::string_view text, const TextRules& rules, std::string& out);
void AppendEscapedRegistryName(std::string_view text, const TextRules& rules, std::string& out);
[[nodiscard]] std::string EscapeRegistryName(std::string_view text, const TextRules& rules);

// Whether AppendEscapedRegText appends `text` as it is: it
// holds no byte an escape changes or reads, and it is too short for a folder
// path without a final backslash (no other path can occur in text without a
// backslash). Every byte is looked at, second bytes of a double-byte
// character too, so the answer holds in every text. A caller can then copy
// the text itself, as most names and values are.
[[nodiscard]] bool RegTextIsKept(std::string_view text, const TextRules& rules);
// The same for AppendEscapedKeyText, which substitutes no folder.
[[nodiscard]] bool KeyTextIsKept(std::string_view text);

// Whether a special folder or map changes the escape of `text`: live
// registry text, or REG text. A form that writes the stored bytes instead
// of the escaped text (the System plug-in's) may stand in for the text's
// line only when none does.
[[nodiscard]] bool SubstitutionsChangeRegistryText(std::string_view text, const TextRules& rules);
[[nodiscard]] bool SubstitutionsChangeRegText(std::string_view text, const TextRules& rules);

}  // namespace kalvoren
