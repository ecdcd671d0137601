#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"

namespace kalvoren {
namespace {

// Both builds run with Windows-1252 active (Wine's default for a western
// locale), so both must give these results.
unsigned char Windows1252Upper(unsigned char byte) {
  if (byte >= 'a' && byte <= 'z') return static_cast<unsigned char>(byte - 0x20);
  if (byte >= 0xE0 && byte <= 0xFE && byte != 0xF7) return static_cast<unsigned char>(byte - 0x20);
  switch (byte) {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9E: return 0x8E;
    case 0xFF: return 0x9F;
    default: return byte;
  }
}

TEST(AnsiUpperCaseTest, MapsEveryByteByTheCodePageRules) {
  std::string all(256, '\0');
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<char>(i);
  const std::string upper = AnsiUpperCase(all);
  ASSERT_EQ(upper.size(), all.size());
  const auto* table = AnsiByteUpperTable();
  ASSERT_NE(table, nullptr);
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(i);
    const unsigned char expected = Windows1252Upper(static_cast<unsigned char>(i));
    EXPECT_EQ(static_cast<unsigned char>(upper[i]), expected);
    EXPECT_EQ((*table)[i], expected);
  }
  std::string in_place = "c:\\program files\\\xE9t\xE9";
  AnsiUpperCaseInPlace(in_place);
  EXPECT_EQ(in_place, "C:\\PROGRAM FILES\\\xC9T\xC9");
  EXPECT_EQ(AnsiUpperCase(""), "");
}

TEST(AnsiLeadByteTest, TheCodePageIsSingleByte) {
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    EXPECT_FALSE(IsAnsiLeadByte(static_cast<unsigned char>(byte)));
  }
}

TEST(AppendUtf16AsAnsiTest, EncodesInTheCodePageAndMarksWhatIsLost) {
  const struct {
    std::u16string units;
    std::string expected;
    bool lost;
  } cases[] = {
      {u"abc", "abc", false},
      {u"", "", false},
      {std::u16string(u"a\0b", 3), std::string("a\0b", 3), false},
      {u"\u00E9\u00FF\u00A0", "\xE9\xFF\xA0", false},
      {u"\u20AC\u0160\u0178\u2122", "\x80\x8A\x9F\x99", false},
      {u"\u0081\u008D\u008F\u0090\u009D", "\x81\x8D\x8F\x90\x9D", false},
      {u"\u4E00", "?", true},
      {u"\uFFFD", "?", true},
      {u"\u0100\u2212", "??", true},  // no look-alike A or hyphen
      {u"a\u03A9b", "a?b", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    std::string out = ">";
    EXPECT_EQ(AppendUtf16AsAnsi(c.units.data(), c.units.size(), out), c.lost);
    EXPECT_EQ(out, ">" + c.expected);
  }
}

// Every byte of the code page is one character, which narrows back to it.
TEST(AppendAnsiAsUtf16Test, WidensEveryByteToTheCharacterThatNarrowsBack) {
  std::string ansi;
  for (int round = 0; round < 3; ++round) {  // longer than one widening piece
    for (int byte = 0; byte < 256; ++byte) ansi.push_back(static_cast<char>(byte));
  }
  std::u16string wide = u">";
  AppendAnsiAsUtf16(ansi, wide);
  ASSERT_EQ(wide.size(), 1 + ansi.size());
  EXPECT_EQ(wide.substr(1 + 0x7E, 4), u"~\u007F\u20AC\u0081");
  EXPECT_EQ(wide.substr(1 + 0x9F, 2), u"\u0178\u00A0");
  std::string narrow;
  EXPECT_FALSE(AppendUtf16AsAnsi(wide.data() + 1, ansi.size(), narrow));
  EXPECT_EQ(narrow, ansi);
}

// One unit at a time, the forms the table keeps are the conversion's own,
// the first time a unit is asked for and every time after.
TEST(AnsiUnitFormsTest, KeepsTheFormOfEachUnitAsTheConversionGivesIt) {
  const std::u16string units = u"a?\u00E9\u20AC\u0081\u4E00\uFFFD\u0100\u2212";
  AnsiUnitForms forms;
  EXPECT_TRUE(forms.AsciiIsItself());
  for (int round = 0; round < 2; ++round) {
    for (const char16_t unit : units) {
      SCOPED_TRACE(static_cast<int>(unit));
      std::string expected;
      const bool lost = AppendUtf16AsAnsi(&unit, 1, expected);
      const AnsiUnitForms::Form form = forms.Of(unit);
      EXPECT_EQ(form.bytes, expected);
      EXPECT_EQ(form.lost, lost);
      EXPECT_EQ(form.lost, expected == "?" && unit != u'?');
    }
  }
}

}  // namespace
}  // namespace kalvoren
