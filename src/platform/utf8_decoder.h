// Decoding UTF-8, one byte at a time, so text that arrives in pieces of any
// size (a sequence may be split between pieces) decodes as it does whole.
// Every byte that starts no well-formed sequence, and every sequence cut
// short (by a byte that cannot continue it, or by the end of the text), is
// one U+FFFD; the byte that cut it short starts afresh. Overlong forms,
// surrogates and code points above U+10FFFF are not well-formed. A NUL byte
// is a character like any other. Characters beyond U+FFFF become surrogate
// pairs in UTF-16.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kalvoren {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

class Utf8Decoder {
 public:
  // What one byte did to the decoder.
  enum class Step {
    Pending,    // it opened or continued a sequence not yet complete
    Character,  // it completed the character CodePoint() holds
    Invalid,    // it is ill-formed on its own: one U+FFFD
    CutShort,   // it cannot continue the open sequence, which is one U+FFFD;
                // the byte itself was not read and must be pushed again
  };

  // Reads one byte.
  [[nodiscard]] Step Push(unsigned char byte);
  // The character the last Step::Character completed.
  [[nodiscard]] char32_t CodePoint() const { return code_point_; }

  // Appends the UTF-16 units of the characters `bytes` completes to `units`.
  void Feed(std::string_view bytes, std::u16string& units);
  // Appends U+FFFD for a sequence the text ended in the middle of, and
  // leaves the decoder ready for a new text.
  void Finish(std::u16string& units);

 private:
  void Reset();

  char32_t code_point_ = 0;  // the bits of the sequence read so far
  int missing_ = 0;          // continuation bytes the sequence still needs
  // The range the next continuation byte must fall in; narrower than
  // 80 to BF after the lead bytes whose sequences would otherwise be
  // overlong, surrogates or beyond U+10FFFF.
  unsigned char lowest_ = 0x80;
  unsigned char highest_ = 0xBF;
};

// The character that starts at `text[at]` (`at` inside `text`), decoded as
// Utf8Decoder does: `length` is the bytes it takes, at least 1; an
// ill-formed sequence is U+FFFD with `well_formed` false, for as many bytes
// as the decoder reads before it gives up.
struct Utf8Character {
  char32_t code_point;
  std::size_t length;
  bool well_formed;
};
[[nodiscard]] Utf8Character DecodeUtf8At(std::string_view text, std::size_t at);

// The bytes of the sequence `lead` opens when it is well-formed (1 for
// ASCII, 2 to 4); 0 for a byte that opens none.
[[nodiscard]] std::size_t Utf8SequenceLength(unsigned char lead);

// Appends `code_point` to `units`, as a surrogate pair beyond U+FFFF.
void AppendUtf16(char32_t code_point, std::u16string& units);

}  // namespace kalvoren
