// Decoding UTF-8 into UTF-16 code units, as the bytes arrive in pieces of any
// size (a sequence may be split between pieces). Characters beyond U+FFFF
// become surrogate pairs. Every byte that starts no well-formed sequence, and
// every sequence cut short (by a byte that cannot continue it, or by the end
// of the text), becomes one U+FFFD; the byte that cut it short starts afresh.
// Overlong forms, surrogates and code points above U+10FFFF are not
// well-formed. A NUL byte is decoded like any other character.
#pragma once

#include <string>
#include <string_view>

namespace kalvoren {

class Utf8Decoder {
 public:
  // Appends the units of the characters that `bytes` completes to `units`.
  void Feed(std::string_view bytes, std::u16string& units);
  // Appends U+FFFD for a sequence the text ended in the middle of.
  void Finish(std::u16string& units);

 private:
  void Byte(unsigned char byte, std::u16string& units);
  void Reset();

  char32_t code_point_ = 0;  // the bits of the sequence read so far
  int missing_ = 0;          // continuation bytes the sequence still needs
  // The range the next continuation byte must fall in; narrower than
  // 80 to BF after the lead bytes whose sequences would otherwise be
  // overlong, surrogates or beyond U+10FFFF.
  unsigned char lowest_ = 0x80;
  unsigned char highest_ = 0xBF;
};

}  // namespace kalvoren
