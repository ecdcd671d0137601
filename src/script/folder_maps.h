// Option -map PATH=TEXT: the folder PATH of a captured machine is written
// as TEXT, so that "C:\Program Files\Vendor App" becomes "$INSTDIR". PATH
// is a folder path that holds a backslash (backslashes at its end are
// dropped); TEXT is NSIS text, written into the script's strings as it
// stands, so every map is checked for what would break the string or the
// command it stands in:
//  - a double quote, which would end the string (write $\" for one);
//  - a control character, a line break above all, which would end or break
//    the command (write $\r, $\n or $\t);
//  - a backslash at the end, since the folder's own backslash, or the end
//    of the string, follows TEXT;
//  - a "$" that begins no NSIS variable, constant, escape or character: "$$"
//    is a dollar sign, "$\" and r, n, t, a quote, "'" or "`" an escape, "$"
//    and a letter, digit or "_" a variable, "$(...)" a language string and
//    "${U+X}" a character by its code point, each with its closing brace or
//    parenthesis;
//  - any other compile-time symbol "${...}", which makensis replaces by
//    what the script defines before it reads the command, and a "${U+X}"
//    that is a double quote, a dollar sign or a control character;
//  - a byte that is no character of the run's text;
//  - "$$" at the end, which the folder's backslash after it and an r, n or t
//    would make an escape of.
// A PATH matches only where a path begins: at the data's start, or after a
// space, ";", ",", "=", "@", "'", or an escaped quote, tab or line break;
// never inside a path or an escape, nor after a "$". The maps apply longest
// path first, so that a folder inside another mapped folder keeps its own
// text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"
#include "script/folder_search.h"
#include "script/text_rules.h"

namespace kalvoren {

struct FolderMapReading {
  std::optional<FolderMap> map;
  std::string refusal;  // why the argument is refused, when it is
};

// Reads the argument after -map, in the run's text `encoding`.
[[nodiscard]] FolderMapReading ReadFolderMap(std::string_view argument, TextEncoding encoding);

// The reason `text` cannot be a map's TEXT, or empty text when it can.
[[nodiscard]] std::string RefusalOfMapText(std::string_view text);

// Orders `maps` as the rules apply them: longest path first, maps of one
// length as given.
void OrderFolderMaps(std::vector<FolderMap>& maps);

// A run's maps applied to escaped text, their paths upper-cased once.
class FolderMapSearch {
 public:
  FolderMapSearch(const std::vector<FolderMap>& maps, TextEncoding encoding);

  [[nodiscard]] bool Empty() const { return maps_.empty(); }

  // Replaces each map's path in the escaped text of `out` from `start` on
  // where a path begins and a backslash follows it or the text ends with it,
  // each map in turn
  // in what the maps before it left, and then substitutes the special
  // folders of `folders` (none when it is null) in the text between. False,
  // `out` as it was, when no map occurs.
  [[nodiscard]] bool Substitute(std::string& out, std::size_t start,
                                const FolderSearch* folders) const;

 private:
  struct Map {
    std::string upper_path;  // the path's upper-case form
    std::string text;
  };
  std::vector<Map> maps_;  // in the order the rules apply them
  TextEncoding encoding_;
};

}  // namespace kalvoren
