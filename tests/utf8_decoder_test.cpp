#include "platform/utf8_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reg_pieces.h"

namespace kalvoren {
namespace {

std::u16string Decode(const std::vector<std::string_view>& pieces) {
  Utf8Decoder decoder;
  std::u16string units;
  for (std::string_view piece : pieces) decoder.Feed(piece, units);
  decoder.Finish(units);
  return units;
}

// Each case in pieces of every size: a sequence split between pieces decodes
// as it does whole.
TEST(Utf8DecoderTest, DecodesWellFormedAndIllFormedTextInPiecesOfAnySize) {
  using namespace std::string_literals;
  const struct {
    const char* what;
    std::string bytes;
    std::u16string expected;
  } cases[] = {
      {"empty", "", u""},
      {"ASCII", "[HKCU\\x]\r\n@=\"v\"", u"[HKCU\\x]\r\n@=\"v\""},
      {"two, three and four bytes", "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80!",
       u"Caf\u00e9 \u20ac \U0001F600!"},
      {"the ends of each length",
       "\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
       u"\u0080\u07ff\u0800\uffff\U00010000\U0010FFFF"},
      {"a NUL is a character", "a\0b"s, u"a\0b"s},
      {"a continuation byte alone",
       "a\x80"
       "b",
       u"a\ufffdb"},
      {"bytes that start nothing", "\xC0\xC1\xF5\xFF", u"\ufffd\ufffd\ufffd\ufffd"},
      {"overlong forms", "\xC0\xAF\xE0\x80\xAF\xF0\x80\x80\xAF",
       u"\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd"},
      {"a surrogate", "\xED\xA0\x80", u"\ufffd\ufffd\ufffd"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},
      // The byte that cuts a sequence short starts afresh.
      {"cut short by ASCII",
       "\xE2\x82"
       "a",
       u"\ufffda"},
      {"cut short by a lead byte", "\xE2\xC3\xA9", u"\ufffd\u00e9"},
      {"cut short by the end", "ab\xF0\x9F\x98", u"ab\ufffd"},
      {"Latin-1 bytes read as UTF-8", "caf\xE9!", u"caf\ufffd!"},
      // Runs of ASCII longer than the blocks and the buffer they are widened in.
      {"long ASCII runs", std::string(70, 'x') + "\xC3\xA9" + std::string(1100, 'y') + "\xE2\x82",
       std::u16string(70, u'x') + u"\u00e9" + std::u16string(1100, u'y') + u"\ufffd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (std::size_t size = 1; size <= c.bytes.size() + 1; ++size) {
      SCOPED_TRACE(size);
      EXPECT_EQ(Decode(testing::Pieces(c.bytes, size)), c.expected);
    }
    // Character by character, the text decodes as it does in one stream.
    std::u16string units;
    for (std::size_t at = 0; at < c.bytes.size();) {
      const Utf8Character character = DecodeUtf8At(c.bytes, at);
      AppendUtf16(character.code_point, units);
      at += character.length;
    }
    EXPECT_EQ(units, c.expected);
  }
}

// The bytes one character takes, and whether it was well-formed: a U+FFFD
// spelled in the text is a character like any other.
TEST(Utf8DecoderTest, OneCharacterAtATime) {
  const struct {
    const char* what;
    std::string_view text;
    std::size_t at;
    Utf8Character expected;
  } cases[] = {
      {"ASCII", "ab", 1, {U'b', 1, true}},
      {"four bytes inside a text", "x\xF0\x9F\x98\x80y", 1, {U'\U0001F600', 4, true}},
      {"a spelled U+FFFD", "\xEF\xBF\xBD", 0, {0xFFFD, 3, true}},
      {"a continuation byte alone", "\x80", 0, {0xFFFD, 1, false}},
      {"an overlong start", "\xE0\x80\x80", 0, {0xFFFD, 1, false}},
      {"cut short by ASCII",
       "\xE2\x82"
       "a",
       0,
       {0xFFFD, 2, false}},
      {"cut short by the end", "\xF0\x9F\x98", 0, {0xFFFD, 3, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Utf8Character character = DecodeUtf8At(c.text, c.at);
    EXPECT_EQ(character.code_point, c.expected.code_point);
    EXPECT_EQ(character.length, c.expected.length);
    EXPECT_EQ(character.well_formed, c.expected.well_formed);
  }
}

}  // namespace
}  // namespace kalvoren
