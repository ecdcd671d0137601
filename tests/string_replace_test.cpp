#include "support/string_replace.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"

namespace kalvoren::testing {
namespace {

struct ReplaceCase {
  const char* text;
  const char* pattern;
  const char* replacement;
  const char* expected;
};

TEST(ReplaceAllTest, ReplacesLeftToRightWithoutOverlapOrRescanning) {
  const ReplaceCase cases[] = {
      {R"(a"b")", R"(")", R"($\")", R"(a$\"b$\")"},
      {"aaa", "aa", "b", "ba"},
      {"a$b", "$", "$$", "a$$b"},
      {R"(\\\)", R"(\\)", R"(\)", R"(\\)"},
      {R"(\\\\)", R"(\\)", R"(\)", R"(\\)"},
      {"aa", "a", "aa", "aaaa"},  // the replacement is never searched again
      {"-a-b-", "-", "", "ab"},
      {"abc", "abc", "x", "x"},
      {"abc", "abcd", "x", "abc"},
      {"abc", "x", "y", "abc"},
      {"abc", "", "x", "abc"},  // an empty pattern never matches
      {"", "a", "x", ""},
      {"", "", "x", ""},
      {"Aa", "a", "b", "Ab"},  // case counts
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
    EXPECT_EQ(ReplaceAll(c.text, c.pattern, c.replacement), c.expected);
  }
}

TEST(ReplaceAllTest, KeepsEmbeddedNulBytes) {
  const std::string text("a\0b\0", 4);
  EXPECT_EQ(ReplaceAll(text, std::string("\0", 1), "0"), "a0b0");
}

TEST(ReplaceAllIgnoreCaseTest, FindsWithoutRegardToCaseAndKeepsTheRest) {
  const ReplaceCase cases[] = {
      {R"(c:\program files\app)", R"(C:\Program Files\)", R"($PROGRAMFILES\)",
       R"($PROGRAMFILES\app)"},
      {R"(x;C:\WINDOWS\Fonts;c:\windows\a)", R"(c:\Windows\)", R"($WINDIR\)",
       R"(x;$WINDIR\Fonts;$WINDIR\a)"},
      {"Keep CASE here", "case", "lower", "Keep lower here"},
      {"aAa", "AA", "b", "ba"},
      {"\xE9t\xC9", "\xC9T\xE9", "x", "x"},  // accented letters of the code page
      {"\xDF", "SS", "x", "\xDF"},           // upper-casing keeps the length
      {"\xFF", "\x9F", "y", "y"},
      {"abc", "", "x", "abc"},
      {"", "a", "x", ""},
      {"ab", "abc", "x", "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
    EXPECT_EQ(ReplaceAllIgnoreCase(c.text, c.pattern, c.replacement), c.expected);
  }
}

// Shift-JIS has lead bytes 0x81-0x9F and 0xE0-0xFC; its second bytes include
// ASCII, so a backslash can be the second half of a character. The Windows
// build runs these cases once more with that code page active.
TEST(DoubleByteCodePageTest, ReplaceNeverMatchesOnASecondByte) {
  if (!IsAnsiLeadByte(0x95) || !IsAnsiLeadByte(0x81)) {
    GTEST_SKIP() << "the active code page is not Shift-JIS";
  }
  const ReplaceCase cases[] = {
      {"\x95\x5C\x5C", R"(\)", "/", "\x95\x5C/"},
      {"\x95\x5C\x5C\x5C", R"(\\)", R"(\)", "\x95\x5C\x5C"},
      {"a\x81\x61"
       "a",
       "a", "b",
       "b\x81\x61"
       "b"},
      {"\x81\x81\x81", "\x81\x81", "x", "x\x81"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReplaceAll(c.text, c.pattern, c.replacement), c.expected);
  }
  EXPECT_EQ(ReplaceAllIgnoreCase("\x81\x61"
                                 "a",
                                 "A", "b"),
            "\x81\x61"
            "b");
}

}  // namespace
}  // namespace kalvoren::testing
