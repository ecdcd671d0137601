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


}  // namespace kalvoren
