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

// What the registry editor stores, as measured with Wine's: text data of a
// REGEDIT4 file widened from the code page, a NUL unit added after a last
// unit that is another, empty data kept empty; every other type as it is.
TEST(EditorStoredDataTest, EndsTextWithANulAsTheEditorDoes) {
  const struct {
    std::uint32_t type;
    DataText encoding;
    std::string data;
    std::string stored;
  } cases[] = {
      {1, DataText::Utf16, "A\0B\0"s, "A\0B\0\0\0"s},
      {2, DataText::Utf16, "A\0\0\0B\0"s, "A\0\0\0B\0\0\0"s},  // text after a NUL
      {1, DataText::Utf16, "A\0\0\0"s, "A\0\0\0"s},
      {7, DataText::Utf16, "a\0\0\0b\0\0\0"s, "a\0\0\0b\0\0\0"s},  // no final empty string
      {7, DataText::Utf16, "\0\0"s, "\0\0"s},                      // an empty multi-string
      {7, DataText::Utf16, ""s, ""s},
      {1, DataText::Utf16, "A\0B"s, "A\0B"s},  // an odd length: as it is
      {1, DataText::Ansi, "AB"s, "A\0B\0\0\0"s},
      {7, DataText::Ansi, "\0"s, "\0\0"s},
      {2, DataText::Ansi, "\x80\xE9"s, "\xAC\x20\xE9\0\0\0"s},
      {1, DataText::Ansi, ""s, ""s},
      {11, DataText::Ansi, "\x01\x02"s, "\x01\x02"s},
      {6, DataText::Utf16, "A\0"s, "A\0"s},  // a link is no text to the editor
      {4, DataText::Ansi, "\x01\x02\x03"s, "\x01\x02\x03"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.data);
    std::string stored = "old";
    EditorStoredData(c.type, c.data, c.encoding, stored);
    EXPECT_EQ(stored, c.stored);
  }
}

TEST(StoredDataTest, TellsWhichCommandWritesItAsItIs) {
  const struct {
    std::string stored;
    bool terminated_text;
    bool command_multi;
    bool ascii;
  } cases[] = {
      {"A\0B\0\0\0"s, true, false, true},
      {"\0\0"s, true, false, true},
      {""s, false, false, true},
      {"A\0\0\0B\0\0\0"s, false, false, true},
      {"A\0\0\0\0\0"s, false, true, true},
      {"\0\0\0\0"s, false, true, true},
      {"A\0\0"s, false, false, true},
      {"\xE9\0\0\0\0\0"s, false, true, false},
      {"\0\x41\0\0\0\0"s, false, true, false},  // a unit of 0x4100
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(IsTerminatedText(c.stored), c.terminated_text);
    EXPECT_EQ(IsCommandMultiString(c.stored), c.command_multi);
    EXPECT_EQ(HoldsAsciiUnitsOnly(c.stored), c.ascii);
  }
}

// The code page's form for an ANSI installer, whose registry functions widen
// it again; a last odd byte is no unit and is dropped.
TEST(StoredDataTest, AnsiFormIsTheCodePagesBytes) {
  const struct {
    std::string stored;
    std::string ansi;
    bool lost;
  } cases[] = {
      {"A\0\0\0B\0\0\0"s, "A\0B\0"s, false},
      {"\xAC\x20\xE9\0\0\0"s, "\x80\xE9\0"s, false},
      {"\x26\x04\0\0"s, "?\0"s, true},
      {"A\0B"s, "A"s, false},
      {""s, ""s, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    std::string ansi = "old";
    EXPECT_EQ(AnsiFormOf(c.stored, ansi), c.lost);
    EXPECT_EQ(ansi, c.ansi);
  }
  std::string units = "old";
  WidenBytes("a\x80\0"s, units);
  EXPECT_EQ(units, "a\0\x80\0\0\0"s);
}

}  // namespace
}  // namespace kalvoren
