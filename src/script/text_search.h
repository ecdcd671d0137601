// The one search every replacement of the text rules is built on: the
// leftmost occurrence of a pattern that begins on a character of the text,
// never on the second byte of a double-byte character.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/text.h"

namespace kalvoren {

// Bytes of the character that starts at `at`: 2 for a lead byte followed by
// another byte, else 1. Lead bytes are never ASCII, so ASCII text never asks
// the code page.
[[nodiscard]] inline std::size_t CharacterLength(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  return (byte & 0x80) != 0 && at + 1 < text.size() && IsAnsiLeadByte(byte) ? 2 : 1;
}

// Searches `haystack` for `pattern` from `from`, which must be a character
// start of `characters`. `characters` tells where the characters begin and
// has the length of `haystack`; the two are the same text, or a text and its
// upper-case copy. Returns the position or npos. An empty pattern never
// matches.
[[nodiscard]] inline std::size_t FindOccurrence(std::string_view haystack,
                                                std::string_view characters,
                                                std::string_view pattern, std::size_t from) {
  if (pattern.empty()) return std::string_view::npos;
  std::size_t walked = from;  // always a character start
  std::size_t search = from;
  for (;;) {
    const std::size_t found = haystack.find(pattern, search);
    if (found == std::string_view::npos) return found;
    while (walked < found) walked += CharacterLength(characters, walked);
    if (walked == found) return found;
    search = found + 1;  // it began on a second byte; `walked` is found + 1
  }
}

}  // namespace kalvoren
