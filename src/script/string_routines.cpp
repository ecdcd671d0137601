// Replacement works in one pass: each occurrence is found once, the text
// between occurrences is copied once, and a text without an occurrence is
// copied whole with no further work.
#include "script/string_routines.h"

#include "platform/text.h"
#include "script/text_search.h"

namespace kalvoren {

std::string ReplaceAll(std::string_view text, std::string_view pattern,
                       std::string_view replacement) {
  std::optional<std::string> replaced =
      ReplaceEach(text, pattern.size(), replacement,
                  [&](std::size_t from) { return FindOccurrence(text, text, pattern, from); });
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
      return FindOccurrence(upper_text, text, upper_pattern, from);
    });
  }
  return replaced ? std::move(*replaced) : std::string(text);
}

std::string_view ExtractQuotedView(std::string_view text, char quote) {
  if (text.empty() || text.front() != quote || text.back() != quote) return text;
  if (text.size() == 1) return {};
  return text.substr(1, text.size() - 2);
}

std::string ExtractQuotedString(std::string_view text, char quote) {
  return std::string(ExtractQuotedView(text, quote));
}

std::string QuotedString(std::string_view text, char quote) {
  std::string result;
  result.reserve(text.size() + 2);
  result.push_back(quote);
  result.append(text);
  result.push_back(quote);
  return result;
}

}  // namespace kalvoren
