// The text of a Wine registry file: escaped strings as the file spells them,
// and the UTF-16 they stand for turned into ANSI text, as the ANSI registry
// functions hand names and string data to a program running in the prefix.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kalvoren {

// Decodes the escaped text at the start of `text` up to the first `end`
// character that no backslash escapes, appending its UTF-16 units to
// `units`. Escapes: \a \b \e \f \n \r \t \v, \x with one to four hexadecimal
// digits, one to three octal digits, and a backslash before any other
// character stands for that character (\\ \" \[ \]). Bytes of 0x80 and above
// are read as UTF-8. Returns the number of bytes used, `end` included, or
// npos when `text` has no such `end`.
[[nodiscard]] std::size_t DecodeWineString(std::string_view text, char end, std::u16string& units);

// Appends the ANSI form of `units`; every surrogate unit, paired or not,
// becomes one "?", as the ANSI registry functions convert unit by unit.
// Returns true when any character became "?" because the code page lacks it.
bool AppendWineUnitsAsAnsi(std::u16string_view units, std::string& out);

// Appends the ANSI form of the name `units`, as AppendWineUnitsAsAnsi does,
// except that a NUL, which would end the name for the ANSI functions and has
// no place in a key path or value name, becomes "?" and counts as lost too.
bool AppendWineNameAsAnsi(std::u16string_view units, std::string& out);

// Appends the ANSI form of UTF-16LE `bytes` (the raw data of a string value);
// a last odd byte is no character and is dropped.
void AppendUtf16BytesAsAnsi(std::string_view bytes, std::string& out);

}  // namespace kalvoren
