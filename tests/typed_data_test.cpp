#include "script/typed_data.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kalvoren {
namespace {

using namespace std::string_literals;

TEST(StringDataTextTest, TakesTheTextBeforeTheNulOrRefusesDataOfNoSuchForm) {
  const struct {
    DataText encoding;
    std::string data;
    std::optional<std::string> text;
    bool lost;
    TextEncoding run = TextEncoding::Ansi;
  } cases[] = {
      {DataText::Utf16, "A\0B\0\0\0"s, "AB", false},
      {DataText::Utf16, "A\0"s, "A", false},  // no terminating NUL
      {DataText::Utf16, ""s, "", false},
      {DataText::Utf16, "A\0\0\0\0\0"s, "A", false},  // NULs after the first
      {DataText::Utf16, "\xE9\0\xAC\x20\0\0"s, "\xE9\x80", false},
      // The NUL is a whole unit: 0x4100 is a character, not a NUL.
      {DataText::Utf16, "A\0\0\x41\0\0"s, "A?", true},
      {DataText::Utf16, "\x3D\xD8\x00\xDE\0\0"s, "?", true},  // a surrogate pair is one "?"
      {DataText::Utf16,
       "\x3D\xD8"
       "A\0"s,
       "?A", true},                                               // a lone high surrogate
      {DataText::Utf16, "\x00\xDE\x00\xDE"s, "??", true},         // two lone low surrogates
      {DataText::Utf16, "A\0\0"s, std::nullopt, false},           // odd length
      {DataText::Utf16, "A\0\0\0B\0\0\0"s, std::nullopt, false},  // text after the NUL
      {DataText::Ansi, "caf\xE9\0"s, "caf\xE9", false},
      {DataText::Ansi, "AB"s, "AB", false},
      {DataText::Ansi, "A\0\0"s, "A", false},
      {DataText::Ansi, ""s, "", false},
      {DataText::Ansi, "A\0B"s, std::nullopt, false},
      // A -utf8 run keeps every character, and a lone surrogate is U+FFFD.
      {DataText::Utf16, "\x3D\xD8\x00\xDE\0\0"s, "\xF0\x9F\x98\x80", false, TextEncoding::Utf8},
      {DataText::Utf16,
       "\x3D\xD8"
       "A\0"s,
       "\xEF\xBF\xBD"
       "A",
       false, TextEncoding::Utf8},
      {DataText::Ansi, "caf\xE9\0"s, "caf\xC3\xA9", false, TextEncoding::Utf8},
      {DataText::Utf8, "caf\xC3\xA9\0"s, "caf\xC3\xA9", false, TextEncoding::Utf8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    const std::optional<DecodedText> decoded = StringDataText(c.data, c.encoding, c.run);
    ASSERT_EQ(decoded.has_value(), c.text.has_value());
    if (!decoded) continue;
    EXPECT_EQ(decoded->text, *c.text);
    EXPECT_EQ(decoded->lost, c.lost);
  }
}

TEST(MultiStringBytesTest, GivesUtf16WhichEndsWithFourZeroBytesOrNothing) {
  const struct {
    DataText encoding;
    std::string data;
    std::optional<std::string> bytes;
  } cases[] = {
      {DataText::Utf16, "a\0b\0\0\0\0\0"s, "a\0b\0\0\0\0\0"s},
      {DataText::Utf16, "\0\0\0\0"s, "\0\0\0\0"s},
      {DataText::Utf16, "a\0\0\0\0\0\0\0"s, "a\0\0\0\0\0\0\0"s},  // an empty string inside
      {DataText::Utf16, "\0\0"s, std::nullopt},                   // shorter than four bytes
      {DataText::Utf16, "a\0\0\0"s, std::nullopt},                // one NUL only
      {DataText::Utf16, "a\0\0\0\0"s, std::nullopt},              // odd length
      {DataText::Ansi, "a\0b\0\0"s, "a\0\0\0b\0\0\0\0\0"s},
      {DataText::Ansi, "\x80\0\0"s, "\xAC\x20\0\0\0\0"s},
      // Runs of eight ASCII bytes and more, broken by other characters.
      {DataText::Ansi, "C:\\Users\x80\\Public\xE9\xE9.txt\0\0"s,
       "C\0:\0\\\0U\0s\0e\0r\0s\0\xAC\x20\\\0P\0u\0b\0l\0i\0c\0\xE9\0\xE9\0.\0t\0x\0t\0\0\0\0\0"s},
      {DataText::Ansi, "abcdefgh\0\0"s, "a\0b\0c\0d\0e\0f\0g\0h\0\0\0\0\0"s},
      {DataText::Ansi, "a\0"s, std::nullopt},
      {DataText::Ansi, ""s, std::nullopt},
      {DataText::Utf8, "\xC3\xA9\0\0"s, "\xE9\0\0\0\0\0"s},
      {DataText::Utf8, "\xF0\x9F\x98\x80\0\0"s, "\x3D\xD8\x00\xDE\0\0\0\0"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    EXPECT_EQ(MultiStringBytes(c.data, c.encoding), c.bytes);
  }
}

}  // namespace
}  // namespace kalvoren
