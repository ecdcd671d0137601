#include "script/warning_command.h"

#include <gtest/gtest.h>

#include <string>

namespace kalvoren {
namespace {

TEST(WarningCommandTest, TheMessageIsTextThatNoNsisSyntaxInItCanChange) {
  const struct {
    const char* message;
    const char* expected;
  } cases[] = {
      {"Key with an invalid root skipped", R"(!warning "Key with an invalid root skipped")"},
      {R"(1 line without "=" was skipped: "x")",
       R"(!warning "1 line without $\"=$\" was skipped: $\"x$\"")"},
      // A dollar sign starts no escape, variable or compile-time symbol.
      {R"(HKCU\${NSISDIR}, value "$\n$$")",
       R"(!warning "HKCU\${U+0024}{NSISDIR}, value $\"${U+0024}\n${U+0024}${U+0024}$\"")"},
      {"2 values were written as REG_BINARY:\n\tHKCU\\K, value \"a\"\r",
       R"(!warning "2 values were written as REG_BINARY:$\n$\tHKCU\K, value $\"a$\"$\r")"},
      {"vt\x0B ff\x0C esc\x1B", R"(!warning "vt${U+000B} ff${U+000C} esc${U+001B}")"},
      // A backslash before the closing quote escapes nothing in NSIS.
      {"ends in \\", R"(!warning "ends in \")"},
      {"", R"(!warning "")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(WarningCommand(c.message, TextEncoding::Ansi), c.expected);
  }
}

// makensis refuses a line that holds a byte the script's encoding gives no
// character: such bytes are shown by their value, characters stay.
TEST(WarningCommandTest, AByteThatIsNoCharacterOfTheScriptIsShownByItsValue) {
  const struct {
    TextEncoding text;
    std::string message;
    std::string expected;
  } cases[] = {
      {TextEncoding::Utf8, "bad\xFF.reg", R"(!warning "bad\xFF.reg")"},
      {TextEncoding::Utf8, "caf\xC3\xA9 \xC3", "!warning \"caf\xC3\xA9 \\xC3\""},
      {TextEncoding::Utf8, "\xED\xA0\x80", R"(!warning "\xED\xA0\x80")"},  // a surrogate
      {TextEncoding::Ansi, "bad\xFF.reg", "!warning \"bad\xFF.reg\""},
      {TextEncoding::Ansi,
       "a\x81"
       "b\x9D",
       R"(!warning "a\x81b\x9D")"},
  };
  if (!IsAnsiUndefinedByte(0x81)) GTEST_SKIP() << "the active code page defines 0x81";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(WarningCommand(c.message, c.text), c.expected);
  }
}

TEST(WarningCommandTest, ALongMessageIsCutBetweenCharacters) {
  const std::string fits(kLongestWarningShown, 'a');
  EXPECT_EQ(WarningCommand(fits, TextEncoding::Ansi), "!warning \"" + fits + "\"");
  EXPECT_EQ(WarningCommand(fits + "b", TextEncoding::Ansi), "!warning \"" + fits + "...\"");
  // A two-byte character across the limit stays whole, outside the line.
  const std::string before(kLongestWarningShown - 1, 'a');
  EXPECT_EQ(WarningCommand(before + "\xD0\xA6z", TextEncoding::Utf8),
            "!warning \"" + before + "...\"");
  // The escapes of a cut message follow its shown part only.
  EXPECT_EQ(WarningCommand(before + "\"\"", TextEncoding::Ansi),
            "!warning \"" + before + "$\\\"...\"");
}

}  // namespace
}  // namespace kalvoren
