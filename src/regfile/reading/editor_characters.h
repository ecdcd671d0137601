// The characters as the registry editor's import tells them apart. A REG
// file's line is read as wide characters, so what counts as a blank, a
// digit or a number is decided on the character, not on its bytes: the text
// of a run (the code page or UTF-8) is decoded one character at a time where
// a rule looks at a character beyond ASCII.
//  - Blanks of the line syntax are the space and the tab only.
//  - Numbers (hex items, the type of "hex(n):") are read as the C library
//    reads an unsigned number in base 16: white space first (the Unicode
//    white space, not only ASCII), then a sign, then an optional "0x", then
//    digits, which include the decimal digits of several scripts.
//  - The digits a DWORD is counted by, and the first character of a
//    continuation line, are the hex digits of ASCII and their full-width
//    forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/text.h"

namespace kalvoren {

[[nodiscard]] inline bool IsLineBlank(char c) {
  return c == ' ' || c == '\t';
}

// `text` from its first character that is no space or tab.
[[nodiscard]] inline std::string_view SkipLineBlanks(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && IsLineBlank(text[at])) ++at;
  return text.substr(at);
}

// `text` without the spaces and tabs at its end.
[[nodiscard]] inline std::string_view TrimLineBlanks(std::string_view text) {
  std::size_t size = text.size();
  while (size != 0 && IsLineBlank(text[size - 1])) --size;
  return text.substr(0, size);
}

// True when `text` is empty or begins with ";": what may follow a value's
// data on its line.
[[nodiscard]] inline bool EndsData(std::string_view text) {
  return text.empty() || text.front() == ';';
}

// The character at `at` of the run's text and its length in bytes (at least
// 1). A byte that forms no character is U+FFFD.
struct Character {
  char32_t code_point;
  std::size_t length;
};
[[nodiscard]] Character CharacterAt(std::string_view text, std::size_t at, TextEncoding encoding);

// The white space skipped before a number.
[[nodiscard]] bool IsNumberSpace(char32_t c);
// A hex digit as a DWORD's digits and a continuation line's first character
// are recognised.
[[nodiscard]] bool IsEditorHexDigit(char32_t c);
// The value of `c` as a digit of a number in base 16, or -1.
[[nodiscard]] int NumberDigitValue(char32_t c);

// An unsigned number in base 16 read from the start of `text`: its value
// (the largest 32-bit value when it does not fit, with `overflow` set; a
// minus sign negates it modulo 2^32), and the bytes it took: 0 when no digit
// came, whatever white space or sign was passed over.
struct ParsedNumber {
  std::uint32_t value = 0;
  std::size_t length = 0;
  bool overflow = false;
};
[[nodiscard]] ParsedNumber ParseHexNumber(std::string_view text, TextEncoding encoding);

}  // namespace kalvoren
