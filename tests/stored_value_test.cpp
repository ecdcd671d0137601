#include "capture/stored_value.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/digest.h"

namespace kalvoren {
namespace {

using namespace std::string_literals;

RegValue StringValue(std::string_view text) {
  return RegValue{"v", "\"v\"", RegValueKind::String, text, 0};
}
// The last field holds the type code here, and the expected type follows it (3, 2, 7 or 11). The
// DWORD case in the table puts the number itself in that field.
RegValue HexValue(std::string_view items, std::uint32_t type) {
  return RegValue{"v", "\"v\"", RegValueKind::Hex, items, type};
}

TEST(StoredValueTest, EachLineIsStoredAsTheRegistryEditorStoresIt) {
  const struct {
    const char* what;
    RegValue value;
    // In this table it matters for hex data of types 2 and 7 alone: with Ansi, 61,00 is one letter
    // and its NUL and is widened to four bytes, while type 11 keeps its bytes under the same
    // setting.
    DataText typed_text;
    TextEncoding encoding;
    std::uint32_t type;
    // A std::string, filled from literals with the s suffix where they hold NULs, because a plain
    // C string would end at the first one and hide the high bytes.
    std::string bytes;
  } cases[] = {
      {"a string gets UTF-16LE and a NUL", StringValue("ab"), DataText::Utf16, TextEncoding::Ansi,
       1, "a\0b\0\0\0"s},
      {"an empty string is a NUL", StringValue(""), DataText::Utf16, TextEncoding::Ansi, 1,
       "\0\0"s},
      {"REG escapes are read", StringValue(R"(a\\b\"c\nd\x)"), DataText::Utf16, TextEncoding::Ansi,
       1, "a\0\\\0b\0\"\0c\0\n\0d\0x\0\0\0"s},
      {"UTF-8 text is widened", StringValue("\xC3\xA9"), DataText::Utf16, TextEncoding::Utf8, 1,
       "\xE9\0\0\0"s},
      {"a DWORD is four bytes, the lowest first",
       RegValue{"v", "\"v\"", RegValueKind::Dword, "", 0x12345678}, DataText::Utf16,
       TextEncoding::Ansi, 4, "\x78\x56\x34\x12"s},
      {"binary keeps its bytes", HexValue("01,ff,", 3), DataText::Utf16, TextEncoding::Ansi, 3,
       "\x01\xFF"s},
      {"no bytes stay none", HexValue("", 3), DataText::Utf16, TextEncoding::Ansi, 3, ""},
      {"typed UTF-16 text without its NUL gets one", HexValue("61,00,", 2), DataText::Utf16,
       TextEncoding::Ansi, 2, "a\0\0\0"s},
      {"typed UTF-16 text with its NUL keeps it", HexValue("61,00,00,00,", 2), DataText::Utf16,
       TextEncoding::Ansi, 2, "a\0\0\0"s},
      {"empty typed text stays empty", HexValue("", 7), DataText::Utf16, TextEncoding::Ansi, 7, ""},
      {"ANSI typed text is widened with its NUL", HexValue("61,00,", 2), DataText::Ansi,
       TextEncoding::Ansi, 2, "a\0\0\0"s},
      {"ANSI typed text without a NUL gets one", HexValue("61,62,", 7), DataText::Ansi,
       TextEncoding::Ansi, 7, "a\0b\0\0\0"s},
      {"other types keep their bytes", HexValue("61,62,", 11), DataText::Ansi, TextEncoding::Ansi,
       11, "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<StoredValue> stored = StoredValueOf(c.value, c.typed_text, c.encoding);
    // Fatal, so that the lines below never read an empty optional; the cases after a failing one
    // are then not run.
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->type, c.type);
    EXPECT_EQ(stored->bytes, c.bytes);
    // The digest is the digest of those bytes, with the type beside it.
    const std::optional<StoredDigest> digest = StoredDigestOf(c.value, c.typed_text, c.encoding);
    ASSERT_TRUE(digest.has_value());
    EXPECT_EQ(digest->type, c.type);
    EXPECT_EQ(digest->digest, DigestOf(c.bytes));
  }
}

TEST(StoredValueTest, ADeletionOrDataTheEditorRefusesStoresNothing) {
  const RegValue deletion{"v", "\"v\"", RegValueKind::Delete, "", 0};
  EXPECT_FALSE(StoredValueOf(deletion, DataText::Utf16, TextEncoding::Ansi).has_value());
  // One character that is no hex digit refuses the whole value, rather than storing what came
  // before it.
  EXPECT_FALSE(StoredValueOf(HexValue("0g,", 3), DataText::Utf16, TextEncoding::Ansi).has_value());
}

TEST(StoredValueTest, LongTextIsStoredWholeAcrossItsPieces) {
  // Escapes and characters of two bytes on every side of the pieces' cuts.
  std::string text;
  std::string expected;
  // Each three steps add five bytes of input (an escaped backslash, a two-byte character, an x)
  // and six bytes of output. The text is thus 5000 bytes long and the result 6000 plus the final
  // NUL.
  for (int i = 0; i < 3000; ++i) {
    text += i % 3 == 0 ? R"(\\)" : i % 3 == 1 ? "\xC3\xA9" : "x";
    expected += i % 3 == 0 ? "\\\0"s : i % 3 == 1 ? "\xE9\0"s : "x\0"s;
  }
  // The terminator comes once, after the whole text, and not after each piece.
  expected += "\0\0"s;
  const std::optional<StoredValue> stored =
      StoredValueOf(StringValue(text), DataText::Utf16, TextEncoding::Utf8);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->bytes, expected);
}

TEST(DigestTest, TheSameBytesGiveTheSameDigestHoweverTheyAreCut) {
  std::string bytes;
  // The product is cut to one byte. As 7 is odd, the 100 bytes all differ, and they include a NUL
  // and values above 127.
  for (int i = 0; i < 100; ++i) bytes += static_cast<char>(i * 7);
  const Digest whole = DigestOf(bytes);
  // Cuts at 0 and 100 make one of the two parts empty, and 15, 16 and 17 lie around a multiple of
  // sixteen.
  for (const std::size_t cut : {0u, 1u, 8u, 15u, 16u, 17u, 33u, 99u, 100u}) {
    SCOPED_TRACE(cut);
    DigestBuilder builder;
    builder.Add(std::string_view(bytes).substr(0, cut));
    builder.Add(std::string_view(bytes).substr(cut));
    EXPECT_EQ(builder.Finish(), whole);
  }
  // Other bytes, fewer bytes, or NULs added give another digest.
  EXPECT_NE(DigestOf(bytes.substr(0, 99)), whole);
  EXPECT_NE(DigestOf(bytes + '\0'), whole);
  // The length must count too, since a lone NUL adds no set bit.
  EXPECT_NE(DigestOf(""), DigestOf("\0"s));
  std::string changed = bytes;
  changed[50] ^= 1;
  EXPECT_NE(DigestOf(changed), whole);
}

}  // namespace
}  // namespace kalvoren
