/*
 * Runs the writers of single script commands and of the two banners against a captured stream,
 * then compares the exact text that comes out, CR LF line ends included. A case holds its call as
 * a function, and Written gives that function a fresh stream, so no output carries over from one
 * case to the next. The first tests pin the short forms and the "$0" detour for backslashes. The
 * later ones feed commands too long for one line and join the pieces again before comparing, and
 * the last two check the banners.
 */
#include "script/script_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <vector>

#include "script/line_wrap.h"
#include "test_support.h"

namespace kalvoren {
namespace {

using testing::CapturedStreams;
using testing::Crlf;

// The streams live for this one call only, so the returned text holds what the given function
// wrote and nothing else. Expected texts must therefore have CR LF line ends, which is why callers
// pass them through Crlf.
std::string Written(const std::function<void(ScriptStream&)>& write) {
  CapturedStreams streams;
  write(streams.script);
  return streams.Script();
}

// The script with each wrapped command joined again: every backslash that
// ends a line dropped with the line end after it.
std::string Joined(std::string script) {
  // A match needs the backslash directly before the CR LF. The frame's line StrCpy $0 "\" ends in
  // a quote, so its backslash stays.
  for (std::size_t at; (at = script.find("\\\r\n")) != std::string::npos;) script.erase(at, 3);
  return script;
}

TEST(ScriptLinesTest, EachFormWritesItsExactLine) {
  // The 5 must come out as 05 and the 0 as 00, so a writer that drops leading zeros from a byte
  // fails here. The cases that use these arrays capture them by reference, so both must outlive
  // the table.
  const unsigned char bytes[] = {5, 255, 0};
  // In UTF-16 this is one 'a' and two zero characters: the end of the string and the end of the
  // list. Expected are all six bytes as twelve digits, 610000000000.
  const unsigned char multi[] = {'a', 0, 0, 0, 0, 0};
  struct Case {
    const char* what;
    std::function<void(ScriptStream&)> write;
    const char* expected;
  };
  // A QName brings its own quotes and a Name gets them from the writer, yet both must end in the
  // same line. For binary and typeless data the QName form takes finished digits and the Name form
  // raw bytes. Without data the two commands differ: WriteRegBin still needs "" as its last
  // argument, while WriteRegNone ends after the name.
  const std::vector<Case> cases = {
      {"delete key", [](ScriptStream& o) { DeleteKeyLine(o, "HKCU", R"(Software\Old)"); },
       R"(DeleteRegKey HKCU "Software\Old")"},
      {"empty key", [](ScriptStream& o) { EmptyKeyLine(o, "HKLM", "K"); },
       "WriteRegStr HKLM \"K\\{kalvoren-new-key}\" \"\" \"\"\n"
       "DeleteRegValue HKLM \"K\\{kalvoren-new-key}\" \"\"\n"
       "DeleteRegKey /ifempty HKLM \"K\\{kalvoren-new-key}\""},
      {"delete value", [](ScriptStream& o) { DeleteValueLine(o, "HKCU", "K", QName{R"("v")"}); },
       R"(DeleteRegValue HKCU "K" "v")"},
      {"string, REG variant",
       [](ScriptStream& o) { StringLine(o, "HKCU", "K", QName{R"("n")"}, R"("v")"); },
       R"(WriteRegStr HKCU "K" "n" "v")"},
      {"string, registry variant",
       [](ScriptStream& o) { StringLine(o, "HKCU", "K", Name{"n"}, R"("v")"); },
       R"(WriteRegStr HKCU "K" "n" "v")"},
      {"default value, both variants give two quotes",
       [](ScriptStream& o) {
         // The default value has an empty name. Here the two quotes are the token itself; in the
         // next call the writer puts them around nothing.
         StringLine(o, "R", "K", QName{R"("")"}, R"("v")");
         StringLine(o, "R", "K", Name{""}, R"("v")");
       },
       "WriteRegStr R \"K\" \"\" \"v\"\nWriteRegStr R \"K\" \"\" \"v\""},
      {"expandable string, REG variant",
       [](ScriptStream& o) { ExpandStringLine(o, "HKCU", "K", QName{R"("n")"}, R"("%x%")"); },
       R"(WriteRegExpandStr HKCU "K" "n" "%x%")"},
      {"expandable string, registry variant",
       [](ScriptStream& o) { ExpandStringLine(o, "HKCU", "K", Name{"n"}, R"("%x%")"); },
       R"(WriteRegExpandStr HKCU "K" "n" "%x%")"},
      {"multi-string, REG variant",
       [&](ScriptStream& o) { MultiStringLine(o, "HKCU", "K", QName{R"("m")"}, multi); },
       R"(WriteRegMultiStr /REGEDIT5 HKCU "K" "m" 610000000000)"},
      {"multi-string, registry variant",
       [&](ScriptStream& o) { MultiStringLine(o, "HKCU", "K", Name{"m"}, multi); },
       R"(WriteRegMultiStr /REGEDIT5 HKCU "K" "m" 610000000000)"},
      {"no type, REG variant",
       [](ScriptStream& o) { NoneLine(o, "HKCU", "K", QName{R"("z")"}, "01ff"); },
       R"(WriteRegNone HKCU "K" "z" 01ff)"},
      {"no type, registry variant",
       [&](ScriptStream& o) { NoneLine(o, "HKCU", "K", Name{"z"}, bytes); },
       R"(WriteRegNone HKCU "K" "z" 05ff00)"},
      {"no type without data, REG variant",
       [](ScriptStream& o) { NoneLine(o, "HKCU", "K", QName{R"("z")"}, ""); },
       R"(WriteRegNone HKCU "K" "z")"},
      {"no type without data, registry variant",
       [](ScriptStream& o) { NoneLine(o, "HKCU", "K", Name{"z"}, {}); },
       R"(WriteRegNone HKCU "K" "z")"},
      {"dword 0", [](ScriptStream& o) { DwordLine(o, "HKCU", "K", QName{R"("n")"}, 0); },
       R"(WriteRegDWORD HKCU "K" "n" 0x0)"},
      {"dword 26", [](ScriptStream& o) { DwordLine(o, "HKCU", "K", Name{"n"}, 26); },
       R"(WriteRegDWORD HKCU "K" "n" 0x1a)"},
      {"dword max", [](ScriptStream& o) { DwordLine(o, "HKCU", "K", Name{"n"}, 4294967295u); },
       R"(WriteRegDWORD HKCU "K" "n" 0xffffffff)"},
      {"dword digits, leading zeros dropped",
       [](ScriptStream& o) {
         // The values sit where the number of digits changes: 0x9 is the last sample of one digit,
         // 0x10 the first number of two, 0x0abcdef0 loses its leading zero and has seven, and
         // 0x80000000 needs all eight with the top bit set.
         DwordLine(o, "R", "K", Name{"n"}, 0x9);
         DwordLine(o, "R", "K", Name{"n"}, 0x10);
         DwordLine(o, "R", "K", Name{"n"}, 0x0abcdef0);
         DwordLine(o, "R", "K", Name{"n"}, 0x80000000u);
       },
       "WriteRegDWORD R \"K\" \"n\" 0x9\nWriteRegDWORD R \"K\" \"n\" 0x10\n"
       "WriteRegDWORD R \"K\" \"n\" 0xabcdef0\nWriteRegDWORD R \"K\" \"n\" 0x80000000"},
      {"binary, REG variant",
       [](ScriptStream& o) { BinaryLine(o, "HKCU", "K", QName{R"("n")"}, "0a0b"); },
       R"(WriteRegBin HKCU "K" "n" 0a0b)"},
      {"binary, registry variant",
       [&](ScriptStream& o) { BinaryLine(o, "HKCU", "K", Name{"n"}, bytes); },
       R"(WriteRegBin HKCU "K" "n" 05ff00)"},
      {"binary without data, REG variant",
       [](ScriptStream& o) { BinaryLine(o, "HKCU", "K", QName{R"("n")"}, ""); },
       R"(WriteRegBin HKCU "K" "n" "")"},
      {"binary without data, registry variant",
       [](ScriptStream& o) { BinaryLine(o, "HKCU", "K", Name{"n"}, {}); },
       R"(WriteRegBin HKCU "K" "n" "")"},
      {"empty tokens write nothing", [](ScriptStream& o) { StringLine(o, "", "", Name{""}, ""); },
       R"(WriteRegStr  "" "" )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The expected texts leave out the last line end, so it is added here; a command that forgets
    // its own line end fails.
    EXPECT_EQ(Written(c.write), Crlf(std::string(c.expected) + "\n"));
  }
  // A root is always there: it needs no line to create it.
  EXPECT_EQ(Written([](ScriptStream& o) { EmptyKeyLine(o, "HKLM", ""); }), "");
}

// makensis reads "$\"" as a quote even after "$$", and "$\'" and "$\`" as
// quotes inside a string: a backslash after a literal dollar that ends a
// token, or comes before either quote, is written as "$0", set around the
// command to a backslash. Every other token is placed as it is.
TEST(ScriptLinesTest, ABackslashThatWouldEscapeAQuoteIsWrittenThroughAScratchVariable) {
  // The backslash in StrCpy's string follows no dollar, so makensis takes it as plain text and the
  // quote after it closes the string.
  constexpr std::string_view kPush = "Push $0\nStrCpy $0 \"\\\"\n";
  // Starts with a line end because the cases put it straight after the command's last character.
  constexpr std::string_view kPop = "\nPop $0";
  struct Case {
    const char* what;
    std::function<void(ScriptStream&)> write;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"at the end of a name and a value",
       [](ScriptStream& o) { StringLine(o, "HKCU", "K", QName{R"("n$$\")"}, R"("v$$\")"); },
       std::string(kPush) + R"(WriteRegStr HKCU "K" "n$$$0" "v$$$0")" + std::string(kPop)},
      {"the registry variant, after two literal dollars",
       [](ScriptStream& o) { ExpandStringLine(o, "HKCU", "K", Name{R"($$$$\)"}, R"("%x%")"); },
       std::string(kPush) + R"(WriteRegExpandStr HKCU "K" "$$$$$0" "%x%")" + std::string(kPop)},
      {"at the end of a key", [](ScriptStream& o) { DeleteKeyLine(o, "HKCU", R"(K\$$\)"); },
       std::string(kPush) + R"(DeleteRegKey HKCU "K\$$$0")" + std::string(kPop)},
      {"before a single quote and a backquote",
       [](ScriptStream& o) { DwordLine(o, "HKCU", "K", QName{R"("a$$\'b$$\`c")"}, 1); },
       std::string(kPush) + R"(WriteRegDWORD HKCU "K" "a$$$0'b$$$0`c" 0x1)" + std::string(kPop)},
      {"after a dollar that is no literal one",
       [](ScriptStream& o) { StringLine(o, "HKCU", "K", QName{R"("$y$$\")"}, R"("v")"); },
       std::string(kPush) + R"(WriteRegStr HKCU "K" "$y$$$0" "v")" + std::string(kPop)},
      {"a name without quotes is placed as it is",
       [](ScriptStream& o) { DeleteValueLine(o, "HKCU", "K", QName{R"($$\')"}); },
       R"(DeleteRegValue HKCU "K" $$\')"},
      {"no literal dollar before it, or no quote after it",
       [](ScriptStream& o) {
         // In "a\" no dollar precedes the backslash. In "$$\\" the first backslash has no quote
         // after it and the second has no dollar before it, so both stay.
         StringLine(o, "HKCU", R"(K\)", QName{R"("a\")"}, R"("$$\\")");
         // In $$$\" the first two dollars are the literal one and the third belongs to the escape
         // $\", so the quote is meant to be escaped and no frame may appear.
         StringLine(o, "HKCU", "K", QName{R"("$$$\"")"}, R"("$$${U+005C}n$$\x")");
       },
       R"(WriteRegStr HKCU "K\" "a\" "$$\\")"
       "\n"
       R"(WriteRegStr HKCU "K" "$$$\"" "$$${U+005C}n$$\x")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Written(c.write), Crlf(c.expected + "\n"));
  }
}

// makensis reads no line longer than kLongestScriptLine: a longer command
// goes on in continuation lines, a shorter one is left as it is.
TEST(ScriptLinesTest, CommandsLongerThanMakensisReadsAreWrapped) {
  // The command's head, up to the data, takes 22 characters, and each byte adds two. With the
  // limit of 16382 this gives 8178 bytes and a line of 16378, just short enough to stay whole.
  const std::vector<unsigned char> longest((kLongestScriptLine - 25) / 2, 0xab);
  const std::string whole =
      Written([&](ScriptStream& o) { BinaryLine(o, "R", "K", Name{"n"}, longest); });
  EXPECT_EQ(whole.find("\\\r\n"), std::string::npos);
  // The 2 taken off is the CR LF, which does not count towards the limit.
  EXPECT_LE(whole.size() - 2, kLongestScriptLine);

  // 20000 digits and the head of 22 exceed one line but fit in two, so exactly one cut is
  // expected.
  const std::vector<unsigned char> data(10000, 0xab);
  const std::string wrapped =
      Written([&](ScriptStream& o) { BinaryLine(o, "R", "K", Name{"n"}, data); });
  const std::string head = "WriteRegBin R \"K\" \"n\" ";
  ASSERT_TRUE(wrapped.starts_with(head));
  const std::size_t cut = wrapped.find("\\\r\n");
  ASSERT_NE(cut, std::string::npos);
  // The command is the first thing written, so the cut's position is also the length before it;
  // the 1 added is the backslash, which counts as part of the line.
  EXPECT_LE(cut + 1, kLongestScriptLine);
  std::string joined = wrapped;
  joined.erase(cut, 3);
  std::string expected = head;
  for (std::size_t i = 0; i < data.size(); ++i) expected += "ab";
  // Only the first cut was removed, so a second one, or a blank added at the start of the
  // continuation line, would make this differ.
  EXPECT_EQ(joined, expected + "\r\n");
}

// A wrapped command, one of more than the stream's buffer holds included,
// arrives whole between what was written before and after it, and one that
// needs the scratch variable keeps its frame around all its lines.
TEST(ScriptLinesTest, AWrappedCommandArrivesWholeBetweenItsNeighbours) {
  // Long enough to need more than one cut, so these cases compare through Joined, which removes
  // them all.
  const std::string xs(40000, 'x');
  const std::vector<unsigned char> bytes(50000, 0x5a);
  const std::string before = "WriteRegStr R \"K\" \"a\" \"1\"\n";
  const struct {
    const char* what;
    std::function<void(ScriptStream&)> write;
    std::string line;
  } cases[] = {
      {"a string in a frame",
       [&](ScriptStream& o) { StringLine(o, "R", "K", Name{"n"}, "\"" + xs + R"($$\")"); },
       "Push $0\nStrCpy $0 \"\\\"\nWriteRegStr R \"K\" \"n\" \"" + xs + "$$$0\"\nPop $0\n"},
      {"binary data of more than the buffer",
       [&](ScriptStream& o) { BinaryLine(o, "R", "K", Name{"n"}, bytes); },
       "WriteRegBin R \"K\" \"n\" " +
           [&] {
             std::string digits;
             for (std::size_t i = 0; i < bytes.size(); ++i) digits += "5a";
             return digits;
           }() +
           "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The same short command goes before and after, so text that overtakes its neighbour, gets
    // lost or is written twice shows up in the comparison.
    const std::string script = Written([&](ScriptStream& o) {
      StringLine(o, "R", "K", Name{"a"}, "\"1\"");
      c.write(o);
      StringLine(o, "R", "K", Name{"a"}, "\"1\"");
    });
    EXPECT_NE(script.find("\\\r\n"), std::string::npos);  // it was wrapped
    EXPECT_EQ(Joined(script), Crlf(before + c.line + before));
  }
}

// Every byte value becomes its two digits, in data long enough for the
// digits to be made many at once and with a remainder after them.
TEST(ScriptLinesTest, BytesBecomeTwoLowerCaseDigitsEach) {
  std::vector<unsigned char> bytes;
  std::string digits;
  // Two rounds and the byte after them make 513 bytes, an odd number, so blocks of any even size
  // leave a remainder.
  for (int round = 0; round < 2; ++round) {
    for (int value = 0; value < 256; ++value) {
      bytes.push_back(static_cast<unsigned char>(value));
      // The high half comes first: 0xc3 gives c, then 3.
      digits += "0123456789abcdef"[value >> 4];
      digits += "0123456789abcdef"[value & 0xF];
    }
  }
  bytes.push_back(0xc3);
  digits += "c3";
  // The 1026 digits stay far below the line limit, so no cut falls into the expected text.
  EXPECT_EQ(Written([&](ScriptStream& o) { NoneLine(o, "R", "K", Name{"n"}, bytes); }),
            Crlf("WriteRegNone R \"K\" \"n\" " + digits + "\n"));
}

// A stretch that no cut can break (a run of blanks, which makensis would drop
// from the start of a continuation line) stays whole, and the stream counts
// the command so that the run can warn; a command that wraps is not counted.
TEST(ScriptLinesTest, ACommandThatCannotBeWrappedIsCounted) {
  const struct {
    std::string value;
    std::size_t counted;
  } cases[] = {
      {"\"" + std::string(20000, ' ') + "\"", 1},
      {"\"" + std::string(20000, 'x') + "\"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.counted);
    CapturedStreams streams;
    StringLine(streams.script, "HKCU", "K", Name{"n"}, c.value);
    EXPECT_EQ(streams.script.UnbreakableLines(), c.counted);
    std::size_t longest = 0;
    // getline splits at the LF only and leaves the CR in the line.
    std::istringstream lines(streams.Script());
    for (std::string line; std::getline(lines, line);) longest = std::max(longest, line.size());
    // Ties the count to the text: a line over the limit must be there when the command was counted
    // and must not be there otherwise.
    EXPECT_EQ(longest > kLongestScriptLine + 1, c.counted == 1);  // + 1: the CR
  }
  // A count of zero gives an empty text, not a sentence about 0 commands.
  EXPECT_EQ(UnbreakableLinesWarning(0), "");
  EXPECT_EQ(UnbreakableLinesWarning(2),
            "2 commands hold a stretch longer than makensis reads on one line (16382 characters) "
            "with no place to break it; makensis refuses the script");
}

TEST(ScriptLinesTest, BeginBannerIsABoxOfEightyColumnsAndAnEmptyLine) {
  const std::string banner = Written(BeginBanner);
  const std::string expected_start = Crlf(
      "############################### kalvoren begin #################################\n"
      "# This NSIS-script was generated by the Kalvoren utility                       #\n"
      "# Author  : the Kalvoren contributors                                          #\n"
      "# URL     : ");
  // This part stops inside the URL line and the end part starts on the line after it, so the rest
  // of that line is checked for its width only.
  EXPECT_EQ(banner.substr(0, expected_start.size()), expected_start);
  const std::string expected_end = Crlf(
      "# Usage   : You can freely inserts this into your setup script as inline text  #\n"
      "#           or include file with the help of !include directive.               #\n"
      "#           Please don't remove this header.                                   #\n"
      "################################################################################\n"
      "\n");
  // Guards the subtraction below: sizes are unsigned, so a banner that is too short would wrap
  // around and make substr throw.
  ASSERT_GE(banner.size(), expected_end.size());
  EXPECT_EQ(banner.substr(banner.size() - expected_end.size()), expected_end);
  // Nine lines: eight of 80 columns and an empty one.
  std::size_t start = 0;
  int lines = 0;
  for (std::size_t end; (end = banner.find("\r\n", start)) != std::string::npos; start = end + 2) {
    ++lines;
    if (lines <= 8) {
      EXPECT_EQ(end - start, 80u) << "line " << lines;
    }
  }
  EXPECT_EQ(lines, 9);
  // Each round moves start past a line end, so this holds only if the banner's last line is closed
  // and nothing follows it.
  EXPECT_EQ(start, banner.size());
}

TEST(ScriptLinesTest, AScriptWithoutCommandsEndsWithTwoEmptyLinesBeforeTheClosingLine) {
  const std::string script = Written([](ScriptStream& o) {
    BeginBanner(o);
    EndBanner(o);
  });
  // The first # closes the opening banner's box. One of the two empty lines after it ends that
  // banner, and the other comes from EndBanner.
  const std::string tail = Crlf(
      "#\n\n\n###############################  kalvoren end  #################################\n");
  ASSERT_GE(script.size(), tail.size());
  EXPECT_EQ(script.substr(script.size() - tail.size()), tail);
}

}  // namespace
}  // namespace kalvoren
