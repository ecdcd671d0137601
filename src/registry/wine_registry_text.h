// The text of a Wine registry file: escaped strings as the file spells them,
// and the UTF-16 they stand for turned into the run's text, as the registry
// functions hand names and string data to a program running in the prefix
// (the ANSI ones for the code page, the wide ones for UTF-8).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace kalvoren {

// Decodes the escaped text at the start of `text` up to the first `end`
// character that no backslash escapes, appending its UTF-16 units to
// `units`. Escapes: \a \b \e \f \n \r \t \v, \x with one to four hexadecimal
// digits, one to three octal digits, and a backslash before any other
// character stands for that character (\\ \" \[ \]). Bytes of 0x80 and above
// are read as UTF-8. Returns the number of bytes used, `end` included, or
// npos when `text` has no such `end`.
[[nodiscard]] std::size_t DecodeWineString(std::string_view text, char end, std::u16string& units);

// Appends the run's form of `units`; in the code page every surrogate unit,
// paired or not, becomes one "?", as the ANSI registry functions convert
// unit by unit. Returns true when any character became "?".
bool AppendWineUnitsAsText(TextEncoding text, std::u16string_view units, std::string& out);

// Appends the run's form of the name `units`, as AppendWineUnitsAsText does,
// except that a NUL, which would end the name for the registry functions and
// has no place in a key path or value name, becomes "?" and counts as lost.
bool AppendWineNameAsText(TextEncoding text, std::u16string_view units, std::string& out);

// Appends the run's form of UTF-16LE `bytes` (the raw data of a string
// value); a last odd byte is no character and is dropped.
void AppendUtf16BytesAsText(TextEncoding text, std::string_view bytes, std::string& out);

}  // namespace kalvoren
