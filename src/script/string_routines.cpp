/*
 * Quotes come off or go on at the ends only; inner ones stay as they are.
 */
#include "script/string_routines.h"

namespace kalvoren {

std::string_view ExtractQuotedView(std::string_view text, char quote) {
  if (text.empty() || text.front() != quote || text.back() != quote) return text;
  // A lone quote matches as both front and back, and size() - 2 would wrap.
  if (text.size() == 1) return {};
  return text.substr(1, text.size() - 2);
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
