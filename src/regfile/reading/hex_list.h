// One line's part of a hex list ("hex:" or "hex(n):" data), read as the
// registry editor reads it, and written out in the canonical form the
// converter takes: two hex digits and a comma for each byte.
//
// Items are numbers in base 16 as the C library reads them (see
// ParseHexNumber: white space, a sign, "0x", any number of leading zeros
// before them) of at most 0xff, separated by commas; a blank before a comma
// is not allowed. After the last item, blanks and a ";" comment may follow.
// A backslash where an item would begin (after a comma, or as the whole
// data) continues the list on the next line; after it only blanks and a ";"
// comment may stand. Anything else makes the whole value invalid.
#pragma once

#include <string>
#include <string_view>

#include "platform/text.h"

namespace kalvoren {

enum class HexLineEnd { Complete, Continues, Invalid };

// Reads `text`: the first line's data after the type tag, its trailing
// blanks already trimmed, or a continuation line from its first character
// that is no blank. Appends the items it read to `items` (what it appended
// counts for nothing when the line is Invalid). An item whose digits are one
// or two ASCII hex digits keeps them as written, a lone digit after a "0";
// any other item is written as its value's two lower-case digits.
[[nodiscard]] HexLineEnd ReadHexLine(std::string_view text, TextEncoding encoding,
                                     std::string& items);

}  // namespace kalvoren
