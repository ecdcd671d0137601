// Making names and strings safe for the NSIS string syntax, and the special
// folder substitution: paths of well-known folders become the NSIS
// variables for the same folders on the machine that runs the installer.
#pragma once

#include <array>
#include <cstdint>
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

// The folder paths that end with a backslash, as the folder search tests
// them at each backslash of a text, in table order. The search starts at
// some table index and takes the entries from it on; for each index the
// table keeps the first probe of such an entry, the shortest of their paths
// and a 64-bit mask of the hashes of the two bytes before each path's final
// backslash (all bits for a path too short to have two), so that a
// backslash whose two bytes before it hash to no bit ends none of them.
struct FolderProbes {
  struct Probe {
    std::size_t entry;
    std::size_t size;  // of the path
  };
  std::array<Probe, FolderTable::kCount> probes{};
  std::size_t count = 0;
  std::array<std::size_t, FolderTable::kCount + 1> first_probe{};
  std::array<std::size_t, FolderTable::kCount + 1> shortest{};
  std::array<std::uint64_t, FolderTable::kCount + 1> endings{};
  // One bit for each entry whose path does not end with a backslash.
  unsigned bare = 0;
  // One bit for each table index from which on the UTF-8 text may be
  // searched byte by byte through the ASCII case mapping.
  unsigned ascii_search_from = 0;
};

// What every text's escape would otherwise work out again from the run's
// text and folder table: the text's byte case mapping (null when there is
// none), how long a text must be before a folder path that does not end
// with a backslash fits in it (SIZE_MAX when every path ends with one, as
// discovered paths do), and the folder search's probes.
struct TextRunFacts {
  const std::array<unsigned char, 256>* byte_upper = nullptr;
  std::size_t bare_path_fits_above = SIZE_MAX;
  FolderProbes probes;
  std::vector<std::string> map_paths;  // each map's path, upper-cased
};

// The run-wide state the escapes read: set up before a conversion, constant
// during it.
struct TextRules {
  FolderTable folders;
  bool SuppressFolders = false;            // option -s: escape quotes, substitute no folder
  TextEncoding text = TextEncoding::Ansi;  // the run's text: option -utf8 makes it UTF-8
  // Option -map, longest path first. A map replaces its folder where a
  // backslash follows it or the text ends there, before the special folders
  // and whatever -s says; the special folders are then substituted in the
  // text around it, never in a map's text.
  std::vector<FolderMap> maps;

  // Called once the fields above are final: the escapes then read the facts
  // made here instead of making them for each text. Rules that are never
  // sealed give the same text, only more slowly.
  void Seal();
  // The facts made by Seal(), or null for rules not sealed.
  [[nodiscard]] const TextRunFacts* SealedFacts() const { return sealed_ ? &facts_ : nullptr; }

 private:
  bool sealed_ = false;
  TextRunFacts facts_;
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

}  // namespace kalvoren
