// Replacement works in one pass: each occurrence is found once, the text
// between occurrences is copied once, and a text without an occurrence is
// copied whole with no further work.
#include "script/string_routines.h"

#include "platform/text.h"
#include "script/text_search.h"

namespace kalvoren {
namespace {

// Replaces the occurrences found in `haystack` (the text itself or its
// upper-case copy) in the same spans of `text`.
std::string ReplaceFound(std::string_view text, std::string_view haystack,
                         std::string_view pattern, std::string_view replacement) {
  std::size_t found = FindOccurrence(haystack, text, pattern, 0);
  if (found == std::string_view::npos) return std::string(text);
  std::string result;
  result.reserve(text.size() + (replacement.size() > pattern.size() ? 16 : 0));
  std::size_t copied = 0;
  while (found != std::string_view::npos) {
    result.append(text, copied, found - copied);
    result.append(replacement);
    copied = found + pattern.size();
    found = FindOccurrence(haystack, text, pattern, copied);
  }
  result.append(text, copied);
  return result;
}

}  // namespace

std::string ReplaceAll(std::string_view text, std::string_view pattern,
                       std::string_view replacement) {
  return ReplaceFound(text, text, pattern, replacement);
}

std::string ReplaceAllIgnoreCase(std::string_view text, std::string_view pattern,
                                 std::string_view replacement) {
  if (text.empty() || pattern.empty() || pattern.size() > text.size()) return std::string(text);
  const std::string upper_text = AnsiUpperCase(text);
  const std::string upper_pattern = AnsiUpperCase(pattern);
  return ReplaceFound(text, upper_text, upper_pattern, replacement);
}

std::string ExtractQuotedString(std::string_view text, char quote) {
  if (text.empty() || text.front() != quote || text.back() != quote) return std::string(text);
  if (text.size() == 1) return std::string();
  return std::string(text.substr(1, text.size() - 2));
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
