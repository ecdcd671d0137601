// The string routines the escapes and converters are built from. Searches run
// left to right and never overlap; a replacement is never searched again; an
// empty pattern never matches.
#pragma once

#include <string>
#include <string_view>

namespace kalvoren {

[[nodiscard]] std::string ReplaceAll(std::string_view text, std::string_view pattern,
                                     std::string_view replacement);
// Occurrences found in the code page's upper-case copies; the rest of the text
// keeps its case.
[[nodiscard]] std::string ReplaceAllIgnoreCase(std::string_view text, std::string_view pattern,
                                               std::string_view replacement);
// Without one enclosing pair of quote characters, when the text has one.
[[nodiscard]] std::string ExtractQuotedString(std::string_view text, char quote);
// The same, as a view into `text`.
[[nodiscard]] std::string_view ExtractQuotedView(std::string_view text, char quote);
[[nodiscard]] std::string QuotedString(std::string_view text, char quote);

// The value of a hexadecimal digit (either case), or -1 for any other
// character.
[[nodiscard]] constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace kalvoren
