// Replacement of every occurrence of a pattern, the plain form the tests
// write the escapes out in step by step. Searches run left to right and never
// overlap; a replacement is never searched again; an empty pattern never
// matches; an occurrence never begins on the second byte of a double-byte
// character.
#pragma once

#include <string>
#include <string_view>

namespace kalvoren::testing {

[[nodiscard]] std::string ReplaceAll(std::string_view text, std::string_view pattern,
                                     std::string_view replacement);
// Occurrences found in the code page's upper-case copies; the rest of the text
// keeps its case.
[[nodiscard]] std::string ReplaceAllIgnoreCase(std::string_view text, std::string_view pattern,
                                               std::string_view replacement);

}  // namespace kalvoren::testing
