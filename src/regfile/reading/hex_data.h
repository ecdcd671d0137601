// The hex data of a REG file: the text after "hex:" or "hex(n):" is a list
// of bytes separated by commas, each one or two hex digits of either case
// ("1" is the byte 01), with blanks and the line breaks of continuation
// lines (codes 1 to 32) allowed around each. An item of three or more
// digits, a blank between two digits, or any other character makes the
// text no hex data. An empty item (",,", a comma at the end) holds no byte.
// Every reader checks the whole text by these rules as it goes; what it
// wrote is then only valid when it accepted the text. The REG reader hands
// the converter its lists in the canonical form, two digits and a comma for
// each byte (see hex_list.h), which these readers take at their fastest.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kalvoren {

// The length of the start of `text` that is canonical items, two hex digits
// and a comma each: a multiple of 3.
[[nodiscard]] std::size_t CanonicalItemsPrefix(std::string_view text);

// The number of bytes in `data`, or nothing when it is no hex data.
[[nodiscard]] std::optional<std::size_t> HexDataSize(std::string_view data);

// Appends two digits for each of the `size` bytes of `data`, which
// HexDataSize accepted: the digits as written, a lone digit after a "0".
// `out` grows by exactly 2 * `size`.
void AppendHexDataDigits(std::string_view data, std::size_t size, std::string& out);

// The same digits for data not yet checked, in one pass: the number of
// bytes, or nothing, `out` then as it was, when `data` is no hex data. While
// it works `out` holds room for up to `data.size() + 2` more characters.
[[nodiscard]] std::optional<std::size_t> AppendCheckedHexDataDigits(std::string_view data,
                                                                    std::string& out);

// The bytes of `data` into `bytes`, in one pass that also checks it: their
// number, or nothing (and `bytes` unspecified) when it is no hex data.
[[nodiscard]] std::optional<std::size_t> HexDataBytes(std::string_view data, std::string& bytes);

}  // namespace kalvoren
