#include "regfile/utf16_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reg_pieces.h"

namespace kalvoren {
namespace {

std::string Utf16Bytes(std::u16string_view text) {
  std::string bytes;
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

struct Decoded {
  std::string text;
  bool lost = false;
};

Decoded Decode(const std::vector<std::string_view>& pieces) {
  Utf16Decoder decoder(TextEncoding::Ansi);
  Decoded result;
  for (std::string_view piece : pieces) decoder.Feed(piece, result.text);
  decoder.Finish(result.text);
  result.lost = decoder.LostCharacters();
  return result;
}

TEST(Utf16DecoderTest, DecodesIntoTheCodePageInPiecesOfAnySize) {
  const struct {
    std::u16string text;
    std::string expected;
    bool lost;
  } cases[] = {
      {u"", "", false},
      {u"[HKEY_CURRENT_USER\\x]\r\n", "[HKEY_CURRENT_USER\\x]\r\n", false},
      {u"caf\u00e9 \u20ac \u0161", "caf\xe9 \x80 \x9a", false},
      // Code points the code page maps to the control of the same number.
      {u"\u0081\u008d\u008f\u0090\u009d", "\x81\x8d\x8f\x90\x9d", false},
      {u"a\u0100b", "a?b", true},      // not in the code page
      {u"a\U0001F600b", "a?b", true},  // a surrogate pair is one character
      {u"\U0001F600\U0001F600\U0001F600", "???", true},
      {u"a\xD800"
       "b",
       "a?b", true},  // lone high surrogate
      {u"a\xDC00"
       "b",
       "a?b", true},  // lone low surrogate
      {u"a\xD800\xD800\xDC00"
       "b",
       "a??b", true},                                     // a high one, then a pair
      {u"a\xD800", "a?", true},                           // lone high surrogate at the end
      {std::u16string(u"ab\0cd\u0100", 6), "ab", false},  // NUL ends the text
      {std::u16string(u"\xD800\0x", 3), "?", true},
      // The mark of a file joined to the first starts a line and is dropped;
      // elsewhere it is a character like any other.
      {u"a\r\n\ufeffb\n\ufeff\ufeffc\r\ufeff", "a\r\nb\nc\r", false},
      {u"\ufeffa", "a", false},
      {u"a\ufeff", "a?", true},
  };
  for (const auto& c : cases) {
    const std::string bytes = Utf16Bytes(c.text);
    SCOPED_TRACE(::testing::PrintToString(bytes));
    for (std::size_t size = 1; size <= bytes.size() + 1; ++size) {
      SCOPED_TRACE(size);
      const Decoded decoded = Decode(testing::Pieces(bytes, size));
      EXPECT_EQ(decoded.text, c.expected);
      EXPECT_EQ(decoded.lost, c.lost);
    }
  }
}

// Units decoded elsewhere (from UTF-8) follow the same rules as units read
// from the file.
TEST(Utf16DecoderTest, TakesDecodedUnitsByTheSameRules) {
  Utf16Decoder decoder(TextEncoding::Ansi);
  std::string text;
  decoder.FeedUnits(u"\ufeffcaf\u00e9 \xD83D", text);
  decoder.FeedUnits(u"\xDE00\n\ufeff\u0100", text);
  decoder.FeedUnits(std::u16string(u"x\0y", 3), text);
  EXPECT_TRUE(decoder.Ended());
  decoder.FeedUnits(u"z", text);
  decoder.Finish(text);
  EXPECT_EQ(text, "caf\xe9 ?\n?x");
  EXPECT_TRUE(decoder.LostCharacters());
}

TEST(Utf16DecoderTest, DropsADanglingOddByteAndStopsAtNul) {
  EXPECT_EQ(Decode({std::string_view("a\0b", 3)}).text, "a");
  Utf16Decoder decoder(TextEncoding::Ansi);
  std::string text;
  decoder.Feed(std::string_view("a\0\0\0b\0", 6), text);
  EXPECT_TRUE(decoder.Ended());
  decoder.Feed(std::string_view("c\0", 2), text);
  EXPECT_EQ(text, "a");
}

}  // namespace
}  // namespace kalvoren
