// Small string routines the converters share: taking one enclosing pair of
// quotes off a text and putting one on.
#pragma once

#include <string>
#include <string_view>

namespace kalvoren {

// Without one enclosing pair of quote characters, when the text has one; a
// view into `text`.
[[nodiscard]] std::string_view ExtractQuotedView(std::string_view text, char quote);
[[nodiscard]] std::string QuotedString(std::string_view text, char quote);

}  // namespace kalvoren
