#include "script/folder_maps.h"

#include <algorithm>

#include "base/hex_digits.h"
#include "script/text_search.h"

namespace kalvoren {
namespace {

bool IsControl(char c) {
  // Where char is signed, bytes from 0x80 up are negative and would pass for control characters
  // without the cast.
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

bool IsNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Why the compile-time symbol `symbol` ("${...}") cannot stand in a map's
// TEXT, or empty text when it can. makensis replaces a symbol before it
// reads the command, so only "${U+X}", a character given by its code point,
// is text; a character that would end or break the string or begin a "$"
// sequence is refused as well.
std::string RefusalOfSymbol(std::string_view symbol) {
  const std::string_view name = symbol.substr(2, symbol.size() - 3);
  if (!name.starts_with("U+")) {
    return "it holds the compile-time symbol \"" + std::string(symbol) +
           "\", which makensis replaces by whatever the script defines, quotes and line "
           "breaks included";
  }
  const std::string_view digits = name.substr(2);
  char32_t code = 0;
  bool number = !digits.empty() && digits.size() <= 6;
  for (const char c : digits) {
    const int digit = HexDigitValue(c);
    if (digit < 0) number = false;
    code = code * 16 + static_cast<char32_t>(digit < 0 ? 0 : digit);
  }
  if (!number || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return "it holds \"" + std::string(symbol) + "\", which is no character";
  }
  if (code < 0x20 || code == '"' || code == '$' || (code >= 0x7F && code <= 0x9F)) {
    return "it holds \"" + std::string(symbol) +
           "\", a double quote, a dollar sign or a control character, which would end or break "
           "the string; write $\\\", $$, $\\r, $\\n or $\\t";
  }
  return {};
}

// The length of the "$" sequence at `at` of `text`, or 0 when it is none.
std::size_t DollarSequence(std::string_view text, std::size_t at, std::string& refusal) {
  if (at + 1 >= text.size()) {
    refusal = "it ends with a \"$\" that begins nothing; write $$ for a dollar sign";
    return 0;
  }
  const char next = text[at + 1];
  if (next == '$') return 2;
  if (next == '\\') {
    const char escaped = at + 2 < text.size() ? text[at + 2] : '\0';
    if (escaped == 'r' || escaped == 'n' || escaped == 't' || escaped == '"' || escaped == '\'' ||
        escaped == '`') {
      return 3;
    }
    refusal = "it holds \"$\\\" without r, n, t or a quote after it, which is no NSIS escape";
    return 0;
  }
  if (next == '{' || next == '(') {
    const char close = next == '{' ? '}' : ')';
    const std::size_t end = text.find(close, at + 2);
    if (end == std::string_view::npos || end == at + 2 ||
        text.substr(at + 2, end - at - 2).find_first_of(" $\t{(") != std::string_view::npos) {
      refusal = std::string("it holds \"$") + next + "\" without a name and its closing \"" +
                close + "\"";
      return 0;
    }
    if (next == '{') {
      refusal = RefusalOfSymbol(text.substr(at, end + 1 - at));
      if (!refusal.empty()) return 0;
    }
    return end + 1 - at;
  }
  if (IsNameCharacter(next)) {
    std::size_t end = at + 1;
    while (end < text.size() && IsNameCharacter(text[end])) ++end;
    return end - at;
  }
  refusal =
      "it holds a \"$\" that begins no variable, constant or escape; write $$ for a dollar sign";
  return 0;
}

// A stretch of the escaped text: a map's text, which nothing changes any
// more, or text between maps, which later maps and the special folders
// may still change.
struct Piece {
  std::string text;
  bool mapped = false;
};

// Whether a path begins at `at` of the escaped text `text`: at the data's
// start (`data_start`, when `text` begins there), or right after a space, a
// ";", ",", "=", "@" or "'", or after the escape of a double quote, a tab, a
// line feed or a carriage return. Never inside a path, an escape, a "$"
// sequence or a double-byte character, nor after a "$": "$$" and a map's
// TEXT could make a new sequence of the two.
bool BeginsPath(std::string_view text, std::size_t at, bool data_start, TextEncoding encoding) {
  if (at == 0) return data_start;
  std::size_t before = 0;  // the start of the character before `at`
  for (std::size_t next = 0; next < at; next += CharacterLength(text, next, encoding)) {
    before = next;
  }
  if (before + 1 != at) return false;
  const char c = text[before];
  if (c == ' ' || c == ';' || c == ',' || c == '=' || c == '@' || c == '\'') return true;
  // Escaped text holds no "$\" that is not an escape: a literal dollar before
  // a backslash and one of these letters is written with the backslash as a
  // code point.
  return (c == '"' || c == 't' || c == 'n' || c == 'r') && at >= 3 && text[at - 2] == '\\' &&
         text[at - 3] == '$';
}

}  // namespace

std::string RefusalOfMapText(std::string_view text) {
  // The usual cause: a shell expanded "$INSTDIR" in double quotes to nothing.
  if (text.empty()) {
    return "it is empty (a shell expands a $ name such as $INSTDIR in double quotes, to nothing "
           "when it has no such variable: quote the argument with single quotes, "
           "-map 'C:\\Program Files\\App=$INSTDIR')";
  }
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (c == '"') return "it holds a double quote, which would end the string; write $\\\" for one";
    if (IsControl(c)) {
      return "it holds a line break or another control character, which would end or break "
             "the command; write $\\r, $\\n or $\\t";
    }
    if (c != '$') {
      ++at;
      continue;
    }
    std::string refusal;
    const std::size_t length = DollarSequence(text, at, refusal);
    if (length == 0) return refusal;
    if (length == 2 && text[at + 1] == '$' && at + 2 == text.size()) {
      return "it ends with $$ (a dollar sign), which the folder's backslash after it could make "
             "an escape of";
    }
    at += length;
  }
  if (text.back() == '\\') {
    return "it ends with a backslash, and the folder's own backslash (or the end of the "
           "string) follows it";
  }
  return {};
}

FolderMapReading ReadFolderMap(std::string_view argument, TextEncoding encoding) {
  const std::size_t equals = argument.find('=');
  if (equals == std::string_view::npos) return {std::nullopt, "it has no \"=\" (PATH=TEXT)"};
  std::string_view path = argument.substr(0, equals);
  const std::string_view text = argument.substr(equals + 1);
  while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  if (path.find('\\') == std::string_view::npos) {
    return {std::nullopt,
            "its PATH is no folder path with a backslash, such as C:\\Program Files\\App"};
  }
  for (const char c : path) {
    if (c == '"' || IsControl(c)) {
      return {std::nullopt,
              "its PATH holds a double quote or a control character, which no "
              "folder path holds"};
    }
  }
  if (std::string refusal = RefusalOfMapText(text); !refusal.empty()) {
    return {std::nullopt, "its TEXT is refused: " + refusal};
  }
  for (std::size_t at = 0; at < text.size(); at += TextCharacterLength(encoding, text, at)) {
    if (TextValidCharacterLength(encoding, text, at) == 0) {
      return {std::nullopt,
              "its TEXT is refused: it holds a byte that is no character of the script's "
              "encoding"};
    }
  }
  // The path is found in escaped text, so it is escaped as that text is.
  TextRules plain;
  plain.SuppressFolders = true;
  plain.text = encoding;
  return {FolderMap{EscapeRegistryText(path, plain), std::string(text)}, {}};
}

FolderMapSearch::FolderMapSearch(const std::vector<FolderMap>& maps, TextEncoding encoding)
    : encoding_(encoding) {
  maps_.reserve(maps.size());
  for (const FolderMap& map : maps) maps_.push_back({TextUpperCase(encoding, map.path), map.text});
}

// Replaces each map's path in the escaped text of `out` from `start` on
// where a path begins (BeginsPath) and a backslash follows it or the text
// ends with it, each map in turn
// in what the maps before it left, and then substitutes the special folders
// in the text between. False, `out` as it was, when no map occurs.
bool FolderMapSearch::Substitute(std::string& out, std::size_t start,
                                 const FolderSearch* folders) const {
  std::vector<Piece> pieces;
  pieces.push_back({out.substr(start), false});
  bool any = false;
  for (const Map& map : maps_) {
    const std::string& path = map.upper_path;
    std::vector<Piece> next;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
      Piece& piece = pieces[p];
      if (piece.mapped || piece.text.size() < path.size()) {
        next.push_back(std::move(piece));
        continue;
      }
      const bool last = p + 1 == pieces.size();
      const std::string upper = TextUpperCase(encoding_, piece.text);
      std::size_t copied = 0;
      std::size_t from = 0;
      for (std::size_t at; (at = FindOccurrence(upper, piece.text, path, from, encoding_)) !=
                           std::string_view::npos;) {
        const std::size_t end = at + path.size();
        // A folder ends where a backslash follows it, or where the text
        // ends: only the last piece ends where the text does.
        const bool ends_folder = end < piece.text.size() ? piece.text[end] == '\\' : last;
        // Only the first piece begins where the data does; any other begins
        // after a map's TEXT.
        if (!ends_folder || !BeginsPath(piece.text, at, p == 0, encoding_)) {
          from = at + CharacterLength(piece.text, at, encoding_);
          continue;
        }
        if (at > copied) next.push_back({piece.text.substr(copied, at - copied), false});
        next.push_back({map.text, true});
        copied = end;
        from = end;
        any = true;
      }
      if (copied == 0) {
        next.push_back(std::move(piece));
      } else if (copied < piece.text.size()) {
        next.push_back({piece.text.substr(copied), false});
      }
    }
    pieces = std::move(next);
  }
  if (!any) return false;
  out.resize(start);
  for (const Piece& piece : pieces) {
    const std::size_t at = out.size();
    out += piece.text;
    if (piece.mapped || folders == nullptr) continue;
    folders->Substitute(out, at, BackslashPaths::Searched);
  }
  return true;
}

void OrderFolderMaps(std::vector<FolderMap>& maps) {
  // A folder inside another begins with the outer path and so is longer: "C:\App\Data" (11) comes
  // before "C:\App" (6). The lengths are those of the escaped paths.
  std::stable_sort(maps.begin(), maps.end(), [](const FolderMap& a, const FolderMap& b) {
    return a.path.size() > b.path.size();
  });
}

}  // namespace kalvoren
