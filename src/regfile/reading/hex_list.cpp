#include "regfile/reading/hex_list.h"

#include "base/hex_digits.h"
#include "regfile/reading/editor_characters.h"
#include "regfile/reading/hex_data.h"

namespace kalvoren {
namespace {

constexpr char kLowerDigits[] = "0123456789abcdef";

// After a backslash that continues the list: only blanks and a comment.
HexLineEnd AfterBackslash(std::string_view rest) {
  return EndsData(SkipLineBlanks(rest)) ? HexLineEnd::Continues : HexLineEnd::Invalid;
}

// Appends the item that `written` spells, of value `value`.
void AppendItem(std::string_view written, unsigned value, std::string& items) {
  const bool plain = (written.size() == 1 || written.size() == 2) &&
                     HexDigitValue(written.front()) >= 0 && HexDigitValue(written.back()) >= 0;
  if (plain) {
    if (written.size() == 1) items += '0';
    items += written;
  } else {
    items += kLowerDigits[value >> 4];
    items += kLowerDigits[value & 0xF];
  }
  items += ',';
}

// The items from `text` on, one at a time, for whatever the canonical
// prefix did not take.
HexLineEnd ReadItems(std::string_view text, TextEncoding encoding, std::string& items) {
  // The common end of a list's last line: one item of two digits.
  if (text.size() == 2 && HexDigitValue(text[0]) >= 0 && HexDigitValue(text[1]) >= 0) {
    AppendItem(text, 0, items);
    return HexLineEnd::Complete;
  }
  while (!text.empty()) {
    const ParsedNumber number = ParseHexNumber(text, encoding);
    if (number.length == 0) {
      // No digit: the list may go on in the next line or end in a comment,
      // blanks allowed before either.
      const std::string_view rest = SkipLineBlanks(text);
      if (!rest.empty() && rest.front() == '\\') return AfterBackslash(rest.substr(1));
      return !rest.empty() && rest.front() == ';' ? HexLineEnd::Complete : HexLineEnd::Invalid;
    }
    if (number.overflow || number.value > 0xFF) return HexLineEnd::Invalid;
    AppendItem(text.substr(0, number.length), number.value, items);
    text.remove_prefix(number.length);
    if (text.empty()) break;
    if (text.front() != ',') {
      return EndsData(SkipLineBlanks(text)) ? HexLineEnd::Complete : HexLineEnd::Invalid;
    }
    text.remove_prefix(1);
  }
  return HexLineEnd::Complete;
}

}  // namespace

HexLineEnd ReadHexLine(std::string_view text, TextEncoding encoding, std::string& items) {
  // Nearly every list is canonical already: copied as it is up to the first
  // item that is not.
  const std::size_t canonical = CanonicalItemsPrefix(text);
  items.append(text.data(), canonical);
  const std::string_view rest = text.substr(canonical);
  if (rest.size() == 1 && rest.front() == '\\') return HexLineEnd::Continues;
  return ReadItems(rest, encoding, items);
}

}  // namespace kalvoren
