#include "script/plugin_lines.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "script/exact_forms.h"
#include "test_support.h"

namespace kalvoren {
namespace {

using testing::CapturedStreams;
using testing::Crlf;

std::string Written(const std::function<void(ScriptStream&)>& write) {
  CapturedStreams streams;
  write(streams.script);
  return streams.Script();
}

std::vector<unsigned char> Bytes(std::size_t count, unsigned char byte) {
  return std::vector<unsigned char>(count, byte);
}

// Joins the parts (GCC 12 warns wrongly of a literal added to a string).
std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (const std::string_view part : parts) out += part;
  return out;
}

std::string Repeated(std::string_view text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

TEST(PluginLinesTest, EachFormWritesItsExactLinesAfterTheMacros) {
  const std::vector<unsigned char> eight = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::vector<unsigned char> seven = {0xff, 0xfe, 0xfd, 0xfc, 0xfb, 0xfa, 0xf9};
  const std::string xs(1500, 'x');
  struct Case {
    const char* what;
    std::function<void(ScriptStream&)> write;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"data in one line, REG variant",
       [&](ScriptStream& o) { PluginBytesLine(o, "HKCU", "K", QName{R"("q")"}, 11, eight); },
       R"(!insertmacro KalvorenReg HKCU "K" "q" 11 8 "l0x807060504030201")"
       "\n"},
      {"registry variant, default value",
       [&](ScriptStream& o) { PluginBytesLine(o, "HKLM64", "K", Name{""}, 11, eight); },
       R"(!insertmacro KalvorenReg HKLM64 "K" "" 11 8 "l0x807060504030201")"
       "\n"},
      {"no data", [](ScriptStream& o) { PluginBytesLine(o, "HKCU", "K", Name{"e"}, 7, {}); },
       R"(!insertmacro KalvorenReg HKCU "K" "e" 7 0 "")"
       "\n"},
      // Bytes after the last eight go four, two and one at a time; a
      // number below ten is one digit.
      {"last bytes", [&](ScriptStream& o) { PluginBytesLine(o, "HKCU", "K", Name{"s"}, 3, seven); },
       R"(!insertmacro KalvorenReg HKCU "K" "s" 3 7 "&i4 0xfcfdfeff,&i2 0xfafb,&i1 0xf9")"
       "\n"},
      {"small numbers",
       [](ScriptStream& o) {
         const unsigned char data[] = {9, 0, 0, 0, 0, 0, 0, 0, 10};
         PluginBytesLine(o, "HKCU", "K", Name{"s"}, 3, data);
       },
       R"(!insertmacro KalvorenReg HKCU "K" "s" 3 9 "l9,&i1 0xa")"
       "\n"},
      // The plug-in reads an integer as a signed 32-bit one.
      {"a type past the largest positive number",
       [](ScriptStream& o) { PluginBytesLine(o, "HKCU", "K", Name{"t"}, 0x80000000u, {}); },
       R"(!insertmacro KalvorenReg HKCU "K" "t" 0x80000000 0 "")"
       "\n"},
      // makensis would expand "${" once in the argument and again in the
      // macro: such a key or name reaches it through a register.
      {"key and name with a symbol's brace",
       [&](ScriptStream& o) {
         PluginBytesLine(o, "HKCU", "a$$${U+007B}b}", QName{R"("n${U+000B}")"}, 11, eight);
       },
       "!insertmacro KalvorenRegBegin 8\n"
       R"(!insertmacro KalvorenRegBytes 8 "l0x807060504030201")"
       "\n"
       R"(StrCpy $R7 "a$$${U+007B}b}")"
       "\n"
       R"(StrCpy $R8 "n${U+000B}")"
       "\n"
       R"(!insertmacro KalvorenRegEnd HKCU "$R7" "$R8" 11)"
       "\n"},
      // A backslash after a literal dollar at a token's end goes through "$0"
      // as in every other line.
      {"the scratch variable",
       [&](ScriptStream& o) { PluginBytesLine(o, "HKCU", "K$$\\", Name{"n"}, 11, eight); },
       "Push $0\nStrCpy $0 \"\\\"\n"
       R"(!insertmacro KalvorenReg HKCU "K$$$0" "n" 11 8 "l0x807060504030201")"
       "\nPop $0\n"},
      // At most 96 members a piece, and at most 960 characters of them.
      {"pieces of members",
       [](ScriptStream& o) { PluginBytesLine(o, "HKCU", "K", Name{"z"}, 3, Bytes(800, 0)); },
       "!insertmacro KalvorenRegBegin 800\n!insertmacro KalvorenRegBytes 768 \"" +
           Repeated("l0,", 95) + "l0\"\n!insertmacro KalvorenRegBytes 32 \"l0,l0,l0,l0\"\n" +
           R"(!insertmacro KalvorenRegEnd HKCU "K" "z" 3)"
           "\n"},
      {"pieces of characters",
       [](ScriptStream& o) { PluginBytesLine(o, "HKCU", "K", Name{"f"}, 3, Bytes(800, 0xff)); },
       "!insertmacro KalvorenRegBegin 800\n!insertmacro KalvorenRegBytes 384 \"" +
           Repeated("l0xffffffffffffffff,", 47) + "l0xffffffffffffffff\"\n" +
           "!insertmacro KalvorenRegBytes 384 \"" + Repeated("l0xffffffffffffffff,", 47) +
           "l0xffffffffffffffff\"\n" + "!insertmacro KalvorenRegBytes 32 \"" +
           Repeated("l0xffffffffffffffff,", 3) + "l0xffffffffffffffff\"\n" +
           R"(!insertmacro KalvorenRegEnd HKCU "K" "f" 3)"
           "\n"},
      // Text in pieces of at most 1000 of an installer's characters, each
      // set into a register for the macro that copies it.
      {"long text",
       [&](ScriptStream& o) {
         PluginTextLine(o, "HKCU", "K", QName{R"("s")"}, 1, "\"" + xs + "\"", TextEncoding::Ansi);
       },
       "!insertmacro KalvorenRegBegin 4004\nStrCpy $R9 \"" + std::string(1000, 'x') +
           "\"\n!insertmacro KalvorenRegText\nStrCpy $R9 \"" + std::string(500, 'x') +
           "\"\n!insertmacro KalvorenRegText\n" +
           R"(!insertmacro KalvorenRegEnd HKCU "K" "s" 1)"
           "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Written(c.write), Crlf(std::string(PluginMacros()) + c.expected));
  }
}

// A piece never cuts an escape, "$$" or a variable, and counts a folder
// variable as the longest path it may stand for; in UTF-8 a character
// beyond ASCII as two units.
TEST(PluginLinesTest, TextPiecesKeepEscapesAndVariablesWhole) {
  const struct {
    const char* what;
    std::string text;
    TextEncoding encoding;
    std::vector<std::string> pieces;
  } cases[] = {
      {"literal dollars", Repeated("$$", 1001), TextEncoding::Ansi, {Repeated("$$", 1000), "$$"}},
      {"escapes",
       Cat({"a", Repeated("${U+000B}$\\n", 600)}),
       TextEncoding::Ansi,
       {Cat({"a", Repeated("${U+000B}$\\n", 499), "${U+000B}"}),
        Cat({"$\\n", Repeated("${U+000B}$\\n", 100)})}},
      {"folder variables",
       Repeated("$PROGRAMFILES\\ab", 4),
       TextEncoding::Ansi,
       {Repeated("$PROGRAMFILES\\ab", 3), "$PROGRAMFILES\\ab"}},
      {"UTF-8",
       Repeated("\xC3\xA9", 600),
       TextEncoding::Utf8,
       {Repeated("\xC3\xA9", 500), Repeated("\xC3\xA9", 100)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string script = testing::WithoutPluginMacros(Written([&](ScriptStream& o) {
      PluginTextLine(o, "HKCU", "K", Name{"s"}, 2, Cat({"\"", c.text, "\""}), c.encoding);
    }));
    std::string expected =
        Cat({"!insertmacro KalvorenRegBegin ", std::to_string(c.pieces.size() * 2002), "\n"});
    for (const std::string& piece : c.pieces) {
      expected += Cat({"StrCpy $R9 \"", piece, "\"\n!insertmacro KalvorenRegText\n"});
    }
    expected += "!insertmacro KalvorenRegEnd HKCU \"K\" \"s\" 2\n";
    EXPECT_EQ(script, Crlf(expected));
  }
}

TEST(PluginLinesTest, TheMacrosComeOnceAScript) {
  const std::string script = Written([](ScriptStream& o) {
    PluginBytesLine(o, "HKCU", "K", Name{"a"}, 11, {});
    PluginBytesLine(o, "HKCU", "K", Name{"b"}, 11, {});
  });
  EXPECT_EQ(script, Crlf(std::string(PluginMacros()) +
                         "!insertmacro KalvorenReg HKCU \"K\" \"a\" 11 0 \"\"\n"
                         "!insertmacro KalvorenReg HKCU \"K\" \"b\" 11 0 \"\"\n"));
  // Guarded, so that two included scripts define them once.
  EXPECT_TRUE(
      PluginMacros().starts_with("!ifndef KALVOREN_REG_MACROS\n!define KALVOREN_REG_MACROS\n"));
  EXPECT_TRUE(PluginMacros().ends_with("!endif\n"));
}

// Text data in a form for each kind of installer, the macros before both;
// multi-strings beyond ASCII with the command in both.
TEST(PluginLinesTest, ExactFormsForEachKindOfInstaller) {
  const std::string stored("a\0\xE9\0\0\0", 6);
  std::string scratch;
  const std::string text = Written([&](ScriptStream& o) {
    EXPECT_FALSE(PluginStoredLine(o, "HKCU", "K", Name{"s"}, 1, stored, scratch));
  });
  EXPECT_EQ(text, Crlf(std::string(PluginMacros()) +
                       "!ifdef NSIS_UNICODE\n"
                       "!insertmacro KalvorenReg HKCU \"K\" \"s\" 1 6 \"&i4 0xe90061,&i2 0\"\n"
                       "!else\n"
                       "!insertmacro KalvorenReg HKCU \"K\" \"s\" 1 3 \"&i2 0xe961,&i1 0\"\n"
                       "!endif\n"));
  const std::string lost("\x26\x04\0\0", 4);  // a Cyrillic letter the code page lacks
  (void)Written([&](ScriptStream& o) {
    EXPECT_TRUE(PluginStoredLine(o, "HKCU", "K", Name{"s"}, 1, lost, scratch));
  });
  const struct {
    std::string stored;
    const char* lines;
  } multis[] = {
      {std::string("a\0\xAC\x20\0\0\0\0", 8),
       "!ifdef NSIS_UNICODE\n"
       "WriteRegMultiStr /REGEDIT5 HKCU \"K\" \"m\" 6100ac2000000000\n"
       "!else\n"
       "WriteRegMultiStr /REGEDIT5 HKCU \"K\" \"m\" 6100800000000000\n"
       "!endif\n"},
      // The code page's bytes are the units' low bytes: one line for both.
      {std::string("a\0\xE9\0\0\0\0\0", 8),
       "WriteRegMultiStr /REGEDIT5 HKCU \"K\" \"m\" 6100e90000000000\n"},
      {std::string("a\0\0\0\0\0", 6), "WriteRegMultiStr /REGEDIT5 HKCU \"K\" \"m\" 610000000000\n"},
  };
  for (const auto& m : multis) {
    bool lost_in_multi = true;
    EXPECT_EQ(Written([&](ScriptStream& o) {
                EXPECT_TRUE(
                    MultiStringForms(o, "HKCU", "K", Name{"m"}, m.stored, scratch, lost_in_multi));
              }),
              Crlf(m.lines));
    EXPECT_FALSE(lost_in_multi);
  }
  // Over makensis's limit in the ANSI installer's form: nothing written.
  bool lost_in_multi = false;
  EXPECT_EQ(Written([&](ScriptStream& o) {
              EXPECT_FALSE(MultiStringForms(
                  o, "HKCU", "K", Name{"m"},
                  Repeated(std::string("\xAC\x20", 2), 1536) + std::string(4, '\0'), scratch,
                  lost_in_multi));
            }),
            "");
}

// In the 64-bit view's frame the plug-in's calls choose the 64-bit view
// themselves (the macros ending in 64), inside the frame's lines: before
// both forms of a value, and around the registers a value sets, which name
// no root. A root outside the frame closes it and takes the plain macros.
TEST(PluginLinesTest, InTheViewFrameTheCallsTakeThe64BitView) {
  CapturedStreams streams;
  streams.script.SetRegistryView(RegistryView::Native64);
  ScriptStream& o = streams.script;
  std::string scratch;
  PluginBytesLine(o, "HKLM", "K", Name{"q"}, 11, std::vector<unsigned char>{1});
  (void)PluginStoredLine(o, "SHCTX", "K", Name{"s"}, 1, std::string("a\0\0\0", 4), scratch);
  PluginTextLine(o, "HKCU", "K${U+007B}", Name{"t"}, 1, "\"x\"", TextEncoding::Ansi);
  PluginBytesLine(o, "HKU", "K", Name{"u"}, 11, {});
  EndBanner(o);
  const std::string enter = "StrCmp $PROGRAMFILES32 $PROGRAMFILES64 +2\nSetRegView 64\n";
  const std::string leave = "StrCmp $PROGRAMFILES32 $PROGRAMFILES64 +2\nSetRegView lastused\n";
  EXPECT_EQ(testing::WithoutPluginMacros(streams.Script()),
            Crlf(enter +
                 "!insertmacro KalvorenReg64 HKLM \"K\" \"q\" 11 1 \"&i1 1\"\n"
                 "!ifdef NSIS_UNICODE\n"
                 "!insertmacro KalvorenReg64 SHCTX \"K\" \"s\" 1 4 \"&i4 0x61\"\n"
                 "!else\n"
                 "!insertmacro KalvorenReg64 SHCTX \"K\" \"s\" 1 2 \"&i2 0x61\"\n"
                 "!endif\n"
                 "!insertmacro KalvorenRegBegin 2002\n"
                 "StrCpy $R9 \"x\"\n"
                 "!insertmacro KalvorenRegText\n"
                 "StrCpy $R7 \"K${U+007B}\"\n"
                 "!insertmacro KalvorenRegEnd64 HKCU \"$R7\" \"t\" 1\n" +
                 leave + "!insertmacro KalvorenReg HKU \"K\" \"u\" 11 0 \"\"\n" +
                 "\n###############################  kalvoren end  "
                 "#################################\n"));
}

// The guard's message is shown by makensis as written: a quote escaped,
// and a dollar before a backslash or a brace written as the dollar's symbol.
TEST(PluginLinesTest, AGuardNamesTheValueAsWritten) {
  EXPECT_EQ(
      Written([](ScriptStream& o) {
        StringLengthGuard(o, 2001, "HKCU\\a$\\r${x}$b\t\"q\"", ": why ${NSIS_MAX_STRLEN}");
      }),
      Crlf("!if ${NSIS_MAX_STRLEN} < 2001\n"
           "!error \"HKCU\\a${U+0024}\\r${U+0024}{x}$b?$\\\"q$\\\": why ${NSIS_MAX_STRLEN}\"\n"
           "!endif\n"));
}

}  // namespace
}  // namespace kalvoren
