// Decoding UTF-16LE text into the run's text, as it arrives in pieces of
// any size (a code unit or a surrogate pair may be split between pieces).
// A surrogate without its partner is U+FFFD. In the code page a surrogate
// pair becomes one "?", as does every character it lacks; UTF-8 keeps every
// character. A NUL character ends the text. Each call tells where in the
// text it appended a character was lost, so that the line cutter can tell
// the lines that lost one, to count the losses by key and value. A byte
// order mark inside the text (the mark of a second file joined to the
// first) is a character like any other, as the registry editor reads it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace kalvoren {

class Utf16Decoder {
 public:
  explicit Utf16Decoder(TextEncoding text) : text_(text), forms_(&own_forms_) {}
  // A decoder that looks the code page's forms up in `forms`, which outlives
  // it and which other decoders of the same thread share in turn: the
  // pieces of one file, each decoded apart, ask the code page once.
  Utf16Decoder(TextEncoding text, AnsiUnitForms& forms) : text_(text), forms_(&forms) {}

  // Appends the run's form of the characters that `bytes` completes to `out`.
  // Once a NUL ended the text, further bytes are ignored.
  void Feed(std::string_view bytes, std::string& out);
  // The same for text already decoded into UTF-16 units (from UTF-8, say):
  // every unit, a surrogate included, is taken as a UTF-16 file holds it.
  void FeedUnits(std::u16string_view units, std::string& out);
  // Appends what a last, unpaired surrogate stands for; a dangling odd byte
  // is no character and is dropped.
  void Finish(std::string& out);
  // After Finish: whether the text (up to its NUL, if any) had an odd number
  // of bytes, whose last one was dropped.
  [[nodiscard]] bool DroppedOddByte() const { return dropped_odd_byte_; }

  [[nodiscard]] bool Ended() const { return ended_; }
  // True once any character was written as "?" because the code page lacks it.
  [[nodiscard]] bool LostCharacters() const { return lost_; }
  // The offsets of such "?"s in the text the last Feed, FeedUnits or Finish
  // appended, in rising order.
  [[nodiscard]] const std::vector<std::size_t>& LostOffsets() const { return lost_at_; }

 private:
  class Output;  // the text of one call, gathered in a buffer

  // Decodes `count` units that `source` reads one by one.
  template <typename Source>
  void Decode(const Source& source, std::size_t count, Output& out);
  // Settles one unit: pairs surrogates, ends at NUL, and writes what is
  // left.
  void Unit(char16_t unit, Output& out);
  // Writes the run's form of one character: a unit that is no surrogate, or
  // a surrogate pair.
  void Write(char16_t unit, Output& out);
  void WritePair(char16_t high, char16_t low, Output& out);
  // Notes that the byte about to be written is a "?" for a lost character.
  void Lose(const Output& out);

  TextEncoding text_;
  AnsiUnitForms own_forms_;
  AnsiUnitForms* forms_;  // the code page's form of each unit, once asked
  int odd_byte_ = -1;     // the low byte of a unit split between pieces
  char16_t high_ = 0;     // a high surrogate waiting for its partner
  bool ended_ = false;
  bool dropped_odd_byte_ = false;
  bool lost_ = false;
  std::vector<std::size_t> lost_at_;  // offsets of this call's lost characters
};

}  // namespace kalvoren
