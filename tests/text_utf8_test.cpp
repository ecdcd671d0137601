#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"
#include "script/text_rules.h"

namespace kalvoren {
namespace {

TEST(Utf16AsTextTest, Utf8KeepsEveryCharacterAndReplacesLoneSurrogates) {
  struct Case {
    std::u16string units;
    std::string expected;
  };
  const Case cases[] = {
      {u"plain", "plain"},
      {u"\u00E9\u0416\u03A9\u6F22", "\xC3\xA9\xD0\x96\xCE\xA9\xE6\xBC\xA2"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {std::u16string{0xD83D}, "\xEF\xBF\xBD"},  // a high surrogate alone
      {std::u16string{0xDE00, u'a'},
       "\xEF\xBF\xBD"
       "a"},  // a low surrogate alone
      {std::u16string{0xD83D, 0xD83D, 0xDE00}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {std::u16string{u'a', 0, u'b'}, std::string("a\0b", 3)},  // a NUL is a character here
      // More than one piece of the buffer the text is gathered in.
      {std::u16string(1021, u'x') + u"\U0001F600\u6F22" + std::u16string(1500, u'y'),
       std::string(1021, 'x') + "\xF0\x9F\x98\x80\xE6\xBC\xA2" + std::string(1500, 'y')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.substr(0, 40));
    for (const SurrogateUnits surrogates : {SurrogateUnits::Paired, SurrogateUnits::EachAlone}) {
      std::string out = "x";
      EXPECT_FALSE(AppendUtf16AsText(TextEncoding::Utf8, c.units, out, surrogates));
      EXPECT_EQ(out, "x" + c.expected);
    }
  }
}

TEST(Utf16AsTextTest, TheCodePageMarksWhatIsLost) {
  struct Case {
    std::u16string units;
    SurrogateUnits surrogates;
    std::string expected;
    bool lost;
  };
  const Case cases[] = {
      {u"caf\u00E9", SurrogateUnits::Paired, "caf\xE9", false},
      {u"\u0416", SurrogateUnits::Paired, "?", true},
      {u"\U0001F600", SurrogateUnits::Paired, "?", true},
      {u"\U0001F600", SurrogateUnits::EachAlone, "??", true},
      {std::u16string{0xDE00}, SurrogateUnits::Paired, "?", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    std::string out;
    EXPECT_EQ(AppendUtf16AsText(TextEncoding::Ansi, c.units, out, c.surrogates), c.lost);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(Utf8ToUtf16Test, DecodesAndReplacesEachIllFormedPart) {
  struct Case {
    std::string utf8;
    std::u16string expected;
  };
  const Case cases[] = {
      {"", u""},
      {"a\xC3\xA9\xE6\xBC\xA2", u"a\u00E9\u6F22"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\x80", u"\uFFFD"},  // a stray continuation byte
      {"\xC3", u"\uFFFD"},  // cut short at the end
      {"\xC3"
       "a",
       u"\uFFFDa"},                                       // cut short before ASCII
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // an overlong slash
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xE6\xBC"
       "b",
       u"\uFFFDb"},  // a three-byte form missing its last
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.expected);
  }
}

TEST(AnsiAsTextTest, TheCodePageBecomesUtf8) {
  std::string out;
  AppendAnsiAsText(TextEncoding::Utf8, "a\xE9\x80\x9F", out);
  EXPECT_EQ(out, "a\xC3\xA9\xE2\x82\xAC\xC5\xB8");
  out.clear();
  const std::string ascii(300, 'x');  // longer than the blocks and the widening pieces
  AppendAnsiAsText(TextEncoding::Utf8, ascii + "\xE9" + ascii + "\x80", out);
  EXPECT_EQ(out, ascii + "\xC3\xA9" + ascii + "\xE2\x82\xAC");
  out.clear();
  AppendAnsiAsText(TextEncoding::Ansi, "a\xE9", out);
  EXPECT_EQ(out, "a\xE9");
}

// Every ASCII byte from 1 to 0x7F, twice, and the same with the letters
// upper-cased one by one: the fast paths meet every byte at every offset.
std::string AllAscii() {
  std::string text;
  for (int round = 0; round < 2; ++round) {
    for (int byte = 1; byte < 0x80; ++byte) text.push_back(static_cast<char>(byte));
  }
  return text;
}
std::string AllAsciiUpper() {
  std::string text = AllAscii();
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  }
  return text;
}

TEST(TextUpperCaseTest, Utf8FoldsLettersAndKeepsTheLength) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"c:\\program files\\", "C:\\PROGRAM FILES\\"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"},                                // accented Latin
      {"\xD0\xBF\xD1\x80\xD0\xBE\xD0\xB3", "\xD0\x9F\xD0\xA0\xD0\x9E\xD0\x93"},  // Cyrillic
      {"\xCE\xB1\xCF\x82", "\xCE\x91\xCE\xA3"},  // Greek, final sigma
      {"\xC5\x82\xC3\xB3"
       "d\xC5\xBA",
       "\xC5\x81\xC3\x93"
       "D\xC5\xB9"},                                                     // Latin Extended-A
      {"\xE6\xBC\xA2\xF0\x9F\x98\x80", "\xE6\xBC\xA2\xF0\x9F\x98\x80"},  // no case
      {"\xC4\xB1", "\xC4\xB1"},  // dotless i: its upper case is one byte shorter
      {"\xC3", "\xC3"},          // ill-formed bytes stay
      // Long enough for whole blocks, with other characters among them.
      {std::string(40, 'a') + "\xC3\xA9" + std::string(40, 'b') + "\xC3" + std::string(40, 'z'),
       std::string(40, 'A') + "\xC3\x89" + std::string(40, 'B') + "\xC3" + std::string(40, 'Z')},
      {std::string(35, '{') + "`az@[" + std::string(30, '\x7f'),
       std::string(35, '{') + "`AZ@[" + std::string(30, '\x7f')},
      {AllAscii(), AllAsciiUpper()},
      {"\xC3\xA9" + AllAscii(), "\xC3\x89" + AllAsciiUpper()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextUpperCase(TextEncoding::Utf8, c.text), c.expected);
  }
  EXPECT_EQ(TextByteUpperTable(TextEncoding::Utf8), nullptr);
}

TEST(Utf8FolderSubstitutionTest, MatchesNonAsciiFolderPathsWithoutRegardToCase) {
  TextRules rules;
  rules.text = TextEncoding::Utf8;
  rules.folders.entries[FolderTable::kProgramFiles].path = "C:\\\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB3\\";
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"c:\\\xD0\xBF\xD1\x80\xD0\xBE\xD0\xB3\\app.exe", "$PROGRAMFILES\\app.exe"},
      {"C:\\\xD0\x9F\xD0\xA0\xD0\x9E\xD0\x93\\x", "$PROGRAMFILES\\x"},
      {"C:\\\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB3x\\", "C:\\\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB3x\\"},
      {"$ \xE2\x82\xAC \"q\"", "$$ \xE2\x82\xAC $\\\"q$\\\""},  // escapes stay byte-wise
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EscapeRegistryText(c.text, rules), c.expected);
  }
}

}  // namespace
}  // namespace kalvoren
