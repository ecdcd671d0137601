#include "regfile/reading/utf16_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reg_pieces.h"
#include "regfile/reading/line_cutter.h"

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

Decoded Decode(const std::vector<std::string_view>& pieces,
               TextEncoding encoding = TextEncoding::Ansi) {
  Utf16Decoder decoder(encoding);
  Decoded result;
  for (std::string_view piece : pieces) decoder.Feed(piece, result.text);
  decoder.Finish(result.text);
  result.lost = decoder.LostCharacters();
  return result;
}

// The same text handed over as units, `size` units a piece.
Decoded DecodeUnits(std::u16string_view units, std::size_t size,
                    TextEncoding encoding = TextEncoding::Ansi) {
  Utf16Decoder decoder(encoding);
  Decoded result;
  for (std::size_t at = 0; at < units.size(); at += size) {
    decoder.FeedUnits(units.substr(at, size), result.text);
  }
  decoder.Finish(result.text);
  result.lost = decoder.LostCharacters();
  return result;
}

// Runs of ASCII long enough that the decoder narrows them in whole blocks.
const std::u16string kLongUnits(70, u'x');
const std::string kLong(70, 'x');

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
      // The mark of a file joined to the first is a character like any other,
      // as the registry editor reads it: one the code page lacks.
      {u"a\r\n\ufeffb\n\ufeff\ufeffc\r\ufeff", "a\r\n?b\n??c\r?", true},
      {u"a\ufeff", "a?", true},
      // Within and across long runs of ASCII.
      {kLongUnits + u"\u00e9" + kLongUnits + u"\u0100" + kLongUnits,
       kLong + "\xe9" + kLong + "?" + kLong, true},
      {kLongUnits + u"\U0001F600" + kLongUnits, kLong + "?" + kLong, true},
      {u"ab\xD800" + kLongUnits + kLongUnits, "ab?" + kLong + kLong, true},
      {kLongUnits + u"\r\n\ufeff" + kLongUnits + u"\ufeff" + kLongUnits,
       kLong + "\r\n?" + kLong + "?" + kLong, true},
      {kLongUnits + std::u16string(u"\0", 1) + kLongUnits, kLong, false},
  };
  for (const auto& c : cases) {
    const std::string bytes = Utf16Bytes(c.text);
    SCOPED_TRACE(::testing::PrintToString(bytes));
    for (std::size_t size = 1; size <= bytes.size() + 1; ++size) {
      SCOPED_TRACE(size);
      const Decoded decoded = Decode(testing::Pieces(bytes, size));
      EXPECT_EQ(decoded.text, c.expected);
      EXPECT_EQ(decoded.lost, c.lost);
      if (size % 2 == 0) {
        const Decoded from_units = DecodeUnits(c.text, size / 2);
        EXPECT_EQ(from_units.text, c.expected);
        EXPECT_EQ(from_units.lost, c.lost);
      }
    }
  }
}

TEST(Utf16DecoderTest, Utf8TextKeepsEveryCharacter) {
  const struct {
    std::u16string text;
    std::string expected;
  } cases[] = {
      {u"caf\u00e9 \u20ac \u0100", "caf\xC3\xA9 \xE2\x82\xAC \xC4\x80"},
      {u"a\U0001F600b",
       "a\xF0\x9F\x98\x80"
       "b"},
      {u"a\xD800"
       "b\xDC00",
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"},
      {u"\ufeffa\n\ufeffb\ufeff",
       "\xEF\xBB\xBF"
       "a\n\xEF\xBB\xBF"
       "b\xEF\xBB\xBF"},
      {kLongUnits + u"\u00e9" + kLongUnits + u"\U0001F600" + kLongUnits,
       kLong + "\xC3\xA9" + kLong + "\xF0\x9F\x98\x80" + kLong},
  };
  for (const auto& c : cases) {
    const std::string bytes = Utf16Bytes(c.text);
    SCOPED_TRACE(::testing::PrintToString(bytes));
    for (std::size_t size = 1; size <= bytes.size() + 1; ++size) {
      SCOPED_TRACE(size);
      const Decoded decoded = Decode(testing::Pieces(bytes, size), TextEncoding::Utf8);
      EXPECT_EQ(decoded.text, c.expected);
      EXPECT_FALSE(decoded.lost);
    }
    EXPECT_EQ(DecodeUnits(c.text, c.text.size(), TextEncoding::Utf8).text, c.expected);
  }
}

// Numbers the lines it is handed from 0 and keeps those that lost a
// character.
class LostLineRecorder : public LineSink {
 public:
  void Line(std::string_view, LineLoss loss) override {
    if (loss == LineLoss::Lost) lost.push_back(lines_);
    ++lines_;
  }
  std::vector<std::size_t> lost;

 private:
  std::size_t lines_ = 0;
};

// The lines that lost a character, numbered from the start of the whole
// text, as the line cutter tells them from the offsets each call gives.
std::vector<std::size_t> LostLines(const std::vector<std::string_view>& pieces) {
  Utf16Decoder decoder(TextEncoding::Ansi);
  LostLineRecorder recorder;
  LineCutter cutter(recorder);
  std::string text;
  for (std::string_view piece : pieces) {
    text.clear();
    decoder.Feed(piece, text);
    cutter.Feed(text, decoder.LostOffsets());
  }
  text.clear();
  decoder.Finish(text);
  cutter.Feed(text, decoder.LostOffsets());
  cutter.Finish();
  return recorder.lost;
}

// Only a character the code page lacks is a loss: a "?" in the text is not.
TEST(Utf16DecoderTest, TellsTheLinesThatLostACharacter) {
  const struct {
    const char* what;
    std::u16string text;
    std::vector<std::size_t> lines;
  } cases[] = {
      {"none", u"caf\u00e9\r\n?\n", {}},
      {"the first line", u"\u0100\r\nb", {0}},
      {"after each kind of break", u"a\r\nb\rc\nd\u0100\r\n\u0101", {3, 4}},
      {"empty lines, and CR CR LF", u"\r\n\r\n\n\u0100\r\r\n\u0101", {3, 5}},
      {"two in one line are one line", u"\u0100x\u0101\n\u0102", {0, 1}},
      {"a \"?\" in the text", u"?\n?\u0100", {1}},
      {"a pair, a lone surrogate and one left at the end",
       u"\U0001F600\n\xDC00\n\xD800",
       {0, 1, 2}},
      {"far into long lines",
       kLongUnits + u"\r\n" + kLongUnits + u"\u0100" + kLongUnits + u"\n\u00e9\n" + kLongUnits +
           u"\u0101",
       {1, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = Utf16Bytes(c.text);
    for (std::size_t size = 1; size <= bytes.size() + 1; ++size) {
      SCOPED_TRACE(size);
      EXPECT_EQ(LostLines(testing::Pieces(bytes, size)), c.lines);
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
  EXPECT_EQ(text, "?caf\xe9 ?\n??x");
  EXPECT_TRUE(decoder.LostCharacters());
}

TEST(Utf16DecoderTest, DropsADanglingOddByteAndStopsAtNul) {
  EXPECT_EQ(Decode({std::string_view("a\0b", 3)}).text, "a");
  for (const std::size_t size : {std::size_t{1}, std::size_t{2}}) {
    SCOPED_TRACE(size);
    Utf16Decoder odd(TextEncoding::Ansi);
    std::string decoded;
    for (std::string_view piece : testing::Pieces(std::string_view("a\0b\0c", 5), size)) {
      odd.Feed(piece, decoded);
    }
    odd.Finish(decoded);
    EXPECT_EQ(decoded, "ab");
    EXPECT_TRUE(odd.DroppedOddByte());
  }
  {
    // A NUL ends the text, so bytes after it are no part of it.
    Utf16Decoder ended(TextEncoding::Ansi);
    std::string decoded;
    ended.Feed(std::string_view("a\0\0\0b", 5), decoded);
    ended.Finish(decoded);
    EXPECT_FALSE(ended.DroppedOddByte());
  }
  Utf16Decoder decoder(TextEncoding::Ansi);
  std::string text;
  decoder.Feed(std::string_view("a\0\0\0b\0", 6), text);
  EXPECT_TRUE(decoder.Ended());
  decoder.Feed(std::string_view("c\0", 2), text);
  EXPECT_EQ(text, "a");
}

}  // namespace
}  // namespace kalvoren
