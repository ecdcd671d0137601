// Built on the searches and the replacing loop of the text rules, so the
// step-by-step models find occurrences exactly where the escapes do.
#include "support/string_replace.h"

#include "platform/text.h"
#include "script/text_search.h"

namespace kalvoren::testing {

std::string ReplaceAll(std::string_view text, std::string_view pattern,
                       std::string_view replacement) {
  std::optional<std::string> replaced =
      ReplaceEach(text, pattern.size(), replacement, [&](std::size_t from) {
        return FindOccurrence(text, text, pattern, from, TextEncoding::Ansi);
      });
  return replaced ? std::move(*replaced) : std::string(text);
}

std::string ReplaceAllIgnoreCase(std::string_view text, std::string_view pattern,
                                 std::string_view replacement) {
  if (text.empty() || pattern.empty() || pattern.size() > text.size()) return std::string(text);
  std::optional<std::string> replaced;
  if (const auto* upper = AnsiByteUpperTable()) {
    replaced = ReplaceEach(text, pattern.size(), replacement, [&](std::size_t from) {
      return FindIgnoringCase(text, pattern, from, *upper);
    });
  } else {
    // A double-byte code page upper-cases whole characters: search in
    // upper-case copies, replace the same spans of the text.
    const std::string upper_text = AnsiUpperCase(text);
    const std::string upper_pattern = AnsiUpperCase(pattern);
    replaced = ReplaceEach(text, pattern.size(), replacement, [&](std::size_t from) {
      return FindOccurrence(upper_text, text, upper_pattern, from, TextEncoding::Ansi);
    });
  }
  return replaced ? std::move(*replaced) : std::string(text);
}

}  // namespace kalvoren::testing
