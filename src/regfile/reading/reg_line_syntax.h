// The syntax of one line of a REG file, as the registry editor's import
// reads it. A line is what its first character other than a space or tab
// makes it: "[" a key line, "@" or a double quote a value line; every other
// line (a ";" comment, a word, an unquoted name) names nothing. The rules
// of the lines that do name something are those below; a line that breaks
// them names nothing either. Characters are told apart as the editor tells
// them (see editor_characters.h); in a double-byte code page a second byte
// is never read as a character of its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/text.h"
#include "regfile/reading/reg_entry.h"

namespace kalvoren {

enum class LineStart { Blank, Key, Value, Other };

struct StartedLine {
  LineStart start;
  std::string_view rest;  // the line from its first character other than a blank
};
[[nodiscard]] StartedLine StartOf(std::string_view line);

// A key line: the text between its "[" and its last "]", or nothing when the
// editor reads no key from the line (a blank right after the "[", or no
// "]"); what follows the "]" counts for nothing. `rest` begins with "[".
[[nodiscard]] std::optional<std::string_view> KeyLineName(std::string_view rest,
                                                          TextEncoding encoding);

// What a key line's name asks for. The root, the text before the first
// backslash (after the "-" of a deletion), is one of the editor's long root
// names in any case; runs of backslashes in the path are one, and
// backslashes at its end are dropped, as the editor opens the key.
struct KeyName {
  enum class Kind { Key, Deletion, Refused } kind;
  KeyRefusal refusal = KeyRefusal::InvalidRoot;  // when Refused
  RegKey key{};                                  // when not Refused; its path may lie in `scratch`
};
[[nodiscard]] KeyName ReadKeyName(std::string_view name, TextEncoding encoding,
                                  std::string& scratch);

// A value line: its name and its data. A quoted name runs to the first
// double quote that no backslash escapes ("\0", or a backslash with nothing
// after it, makes the line invalid); "@" names the default value. Then
// blanks, "=", blanks, and the data, whose blanks at the end are dropped.
// `rest` begins with "@" or a double quote.
struct ValueLine {
  std::string_view name;  // between the quotes; empty for "@"
  std::string_view data;
};
[[nodiscard]] std::optional<ValueLine> ReadValueLine(std::string_view rest, TextEncoding encoding);

// What a value's data is, or nothing when the editor refuses it:
//  - "-", then only blanks or a comment: the value is deleted;
//  - a quoted string (escapes as in a name), then only blanks or a comment;
//  - "dword:", blanks, one to eight hex digits, blanks, then the end or a
//    comment (no digit before a comment is 0);
//  - "hex:" or "hex(n):" (n a number as ParseHexNumber reads it, not
//    written with "0x"), then a hex list, whose text is handed on as it
//    stands: `number` is the type, 3 for "hex:".
// The tags are lower case.
struct ValueData {
  RegValueKind kind;
  std::string_view text;  // the string between its quotes, or the hex list
  std::uint32_t number = 0;
};
[[nodiscard]] std::optional<ValueData> ReadValueData(std::string_view data, TextEncoding encoding);

}  // namespace kalvoren
