#include "regfile/reading/editor_characters.h"

#include <string>

#include "platform/utf8_decoder.h"
#include "script/text_search.h"

namespace kalvoren {

Character CharacterAt(std::string_view text, std::size_t at, TextEncoding encoding) {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte < 0x80) return {byte, 1};
  if (encoding == TextEncoding::Utf8) {
    const Utf8Character c = DecodeUtf8At(text, at);
    return {c.code_point, c.length};
  }
  // A code page character is one UTF-16 unit: no code page reaches beyond
  // the first plane.
  const std::size_t length = CharacterLength(text, at, encoding);
  std::u16string unit;
  AppendAnsiAsUtf16(text.substr(at, length), unit);
  return {unit.size() == 1 ? unit.front() : kReplacementCharacter, length};
}

bool IsNumberSpace(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool IsEditorHexDigit(char32_t c) {
  const auto ascii_hex = [](char32_t a) {
    return (a >= '0' && a <= '9') || (a >= 'A' && a <= 'F') || (a >= 'a' && a <= 'f');
  };
  // The full-width forms lie 0xFEE0 above ASCII.
  return ascii_hex(c) || (c >= 0xFF10 && c <= 0xFF46 && ascii_hex(c - 0xFEE0));
}

int NumberDigitValue(char32_t c) {
  int value = -1;
  if (c >= '0' && c <= '9') {
    value = static_cast<int>(c - '0');
  } else if (c >= 'A' && c <= 'Z') {
    value = static_cast<int>(c - 'A') + 10;
  } else if (c >= 'a' && c <= 'z') {
    value = static_cast<int>(c - 'a') + 10;
  } else {
    // The zeros of the scripts whose decimal digits count as digits too,
    // each followed by the other nine.
    constexpr char32_t kZeros[] = {0x660, 0x6F0, 0x966, 0x9E6, 0xA66,  0xAE6,  0xB66,  0xC66, 0xCE6,
                                   0xD66, 0xE50, 0xED0, 0xF20, 0x1040, 0x17E0, 0x1810, 0xFF10};
    for (const char32_t zero : kZeros) {
      if (c >= zero && c <= zero + 9) {
        value = static_cast<int>(c - zero);
        break;
      }
    }
  }
  return value < 16 ? value : -1;
}

ParsedNumber ParseHexNumber(std::string_view text, TextEncoding encoding) {
  std::size_t at = 0;
  const auto peek = [&](std::size_t from) {
    return from < text.size() ? CharacterAt(text, from, encoding) : Character{0, 0};
  };
  Character c = peek(at);
  while (c.length != 0 && IsNumberSpace(c.code_point)) {
    at += c.length;
    c = peek(at);
  }
  bool negative = false;
  if (c.code_point == '+' || c.code_point == '-') {
    negative = c.code_point == '-';
    at += c.length;
    c = peek(at);
  }
  // "0x" is a prefix only when a digit follows it; otherwise the "0" is the
  // number and the "x" what follows it.
  if (c.code_point == '0') {
    const Character x = peek(at + 1);
    if ((x.code_point == 'x' || x.code_point == 'X') &&
        NumberDigitValue(peek(at + 2).code_point) >= 0) {
      at += 2;
      c = peek(at);
    }
  }
  ParsedNumber number;
  std::uint64_t value = 0;
  bool any = false;
  for (int digit; c.length != 0 && (digit = NumberDigitValue(c.code_point)) >= 0;) {
    any = true;
    if (value <= 0xFFFFFFFF) value = value * 16 + static_cast<unsigned>(digit);
    at += c.length;
    c = peek(at);
  }
  if (!any) return number;
  number.length = at;
  if (value > 0xFFFFFFFF) {
    number.overflow = true;
    number.value = 0xFFFFFFFF;
  } else {
    number.value = static_cast<std::uint32_t>(value);
    if (negative) number.value = 0u - number.value;
  }
  return number;
}

}  // namespace kalvoren
