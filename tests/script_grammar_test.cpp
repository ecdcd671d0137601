// The shape every script must keep, as the fuzz target checks it: first that
// the check itself tells well-formed lines from the faults it exists to find,
// then that the REG files the fuzzer found faults with convert to scripts of
// that shape.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../fuzz/fuzz_support.h"
#include "regfile/reg_file_converter.h"
#include "registry/memory_registry.h"
#include "registry/registry_converter.h"
#include "script/plugin_lines.h"
#include "script/script_lines.h"
#include "test_support.h"

namespace kalvoren {
namespace {

using fuzz::CheckCommandLine;
using fuzz::CheckScript;
using testing::Crlf;

TEST(ScriptGrammarTest, TellsWellFormedLinesFromBrokenOnes) {
  using namespace std::string_literals;
  struct Case {
    std::string line;
    bool good;
  };
  const std::vector<Case> cases = {
      {R"(WriteRegStr HKCU "K" "" "")", true},
      {R"(WriteRegStr HKEY_CURRENT_USER "a$$b$\"c" "n$\t" "$PROGRAMFILES\x $\r$\n$$1")", true},
      {R"(WriteRegExpandStr HKCU "K" "n" "%PATH%")", true},
      {R"(WriteRegStr HKCU "a${U+000B}b" "n" "a${U+000C}b")", true},
      {R"(WriteRegStr HKCU "a$$${U+005C}n" "$$${U+005C}t" "$$$\n$$\\n$$\x")", true},
      {R"(WriteRegStr HKCU "K" "n" "$$${U+007B}NSISDIR}")", true},
      {R"(WriteRegStr HKCU "K" "n" "$${NSISDIR}")", false},  // makensis expands the symbol
      // A byte the code page defines no character for, by its code point.
      {R"(WriteRegStr HKCU "K${U+0090}" "$$${U+0081}t" "a${U+F8F0}")", true},
      {R"(WriteRegStr HKCU "K" "n" "a${U+0022}")", false},  // a quote
      {R"(WriteRegDWORD HKCU "K" "n" 0x0)", true},
      {R"(WriteRegDWORD HKCU "K" "n" 0xffffffff)", true},
      {R"(WriteRegBin HKCU "K" "n" 00fFa)", true},
      {R"(WriteRegBin HKCU "K" "n" "")", true},
      {R"(DeleteRegKey HKCU "K")", true},
      {R"(DeleteRegValue HKCU "K" "")", true},
      {R"(WriteRegStr HKCU "K" "n" "$0")", false},               // live variable
      {R"(WriteRegStr HKCU "$PROGRAMFILES\K" "n" "v")", false},  // no folders in keys
      {R"(WriteRegStr HKCU "K" "n" "a"b")", false},              // raw quote
      // makensis reads "$\n" at the second dollar
      {R"(WriteRegStr HKCU "K" "n" "a$$\nb")", false},
      {R"(WriteRegStr HKCU "K" "a$$\tb" "v")", false},
      {R"(WriteRegStr HKCU "K$$$$\r" "n" "v")", false},
      // makensis reads "$\"" at the second dollar, and "$\'" and "$\`" too
      {R"(WriteRegStr HKCU "K" "a$$\" "v")", false},
      {R"(WriteRegStr HKCU "K" "n" "a$$\'b")", false},
      {R"(WriteRegStr HKCU "K$$\`" "n" "v")", false},
      {R"(WriteRegStr HKCU "K" "n" "$$$0")", false},     // "$0" not set
      {"WriteRegStr HKCU \"K\" \"n\" \"a\vb\"", false},  // makensis ends the string
      {"WriteRegStr HKCU \"K\" \"n\" \"a\fb\"", false},
      {"WriteRegStr HKCU \"K\" \"n\" \"a\0b\""s, false},
      {R"(WriteRegStr HKCU "K" "n" "v" \)", false},  // continues the line
      {R"(WriteRegStr HK;CU "K" "n" "v")", false},   // root of other characters
      {R"(WriteRegStr HKCU "K" "n")", false},
      {R"(WriteRegDWORD HKCU "K" "n" 0x01)", false},
      {R"(WriteRegDWORD HKCU "K" "n" 0x100000000)", false},
      {R"(WriteRegBin HKCU "K" "n" )", false},  // makensis wants the data
      {R"(WriteRegBin HKCU "K" "n" 0g)", false},
      {R"(Exec "calc")", false},
      {R"(WriteRegMultiStr /REGEDIT5 HKCU "K" "m" 6100000000000000)", true},
      {R"(WriteRegMultiStr /REGEDIT5 HKCU "K" "m" 00000000)", true},
      {R"(WriteRegMultiStr /REGEDIT5 HKCU "K" "m" 61000000)", false},    // makensis refuses
      {R"(WriteRegMultiStr /REGEDIT5 HKCU "K" "m" 6100000000)", false},  // odd length
      {R"(WriteRegMultiStr HKCU "K" "m" 6100000000000000)", false},
      {R"(WriteRegNone HKCU "K" "z")", true},
      {R"(WriteRegNone HKCU "K" "z" 01ff)", true},
      {R"(WriteRegNone HKCU "K" "z" "v")", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(CheckCommandLine(c.line).empty(), c.good) << CheckCommandLine(c.line);
  }
}

TEST(ScriptGrammarTest, BannersFrameTheScriptOnce) {
  const std::string b = fuzz::Banner(BeginBanner), e = fuzz::Banner(EndBanner);
  const std::string line = "DeleteRegKey HKCU \"K\"\r\n";
  EXPECT_EQ(CheckScript(b + line + e, b, e), "");
  EXPECT_EQ(CheckScript(b + e, b, e), "");
  EXPECT_NE(CheckScript(b + line, b, e), "");
  EXPECT_NE(CheckScript(line + e, b, e), "");
  EXPECT_NE(CheckScript(b + b + line + e, b, e), "");
  EXPECT_NE(CheckScript(b + line + e + e, b, e), "");
  EXPECT_NE(CheckScript(b + "DeleteRegKey HKCU \"K\"\n" + e, b, e), "");
}

// "$0" stands for a backslash only in the one command framed by the lines
// that set and restore it, and only where the backslash has no form of its own.
TEST(ScriptGrammarTest, TheScratchVariableFramesOneCommand) {
  const std::string b = fuzz::Banner(BeginBanner), e = fuzz::Banner(EndBanner);
  const std::string push = "Push $0\r\nStrCpy $0 \"\\\"\r\n", pop = "Pop $0\r\n";
  const std::string uses = "WriteRegStr HKCU \"K$$$0\" \"a$$$0'b$$$0`\" \"$$$$$0\"\r\n";
  const std::string plain = "DeleteRegKey HKCU \"K\"\r\n";
  EXPECT_EQ(CheckScript(b + push + uses + pop + plain + e, b, e), "");
  EXPECT_NE(CheckScript(b + uses + e, b, e), "");                        // not set
  EXPECT_NE(CheckScript(b + push + uses + e, b, e), "");                 // not restored
  EXPECT_NE(CheckScript(b + push + plain + pop + e, b, e), "");          // set for nothing
  EXPECT_NE(CheckScript(b + "Push $0\r\n" + uses + pop + e, b, e), "");  // not set to "\"
  EXPECT_EQ(CheckScript(b + push + "WriteRegNone HKCU \"K$$$0\" \"T$$$0\" 47\r\n" + pop + e, b, e),
            "");  // data after names that use it
  EXPECT_NE(CheckScript(b + push + "WriteRegStr HKCU \"K\" \"a$0\" \"\"\r\n" + pop + e, b, e),
            "");  // a live variable of the text's own
}

// The plug-in forms: their macros once and before them, each value from
// its begin to its end, a key, name or text passed to a macro without "${",
// the forms for each kind of installer and the guards well framed.
TEST(ScriptGrammarTest, PluginFormsKeepTheirShape) {
  const std::string b = fuzz::Banner(BeginBanner), e = fuzz::Banner(EndBanner);
  const std::string macros = Crlf(PluginMacros());
  const std::string one =
      "!insertmacro KalvorenReg HKCU \"K\" \"q\" 11 8 \"l0x807060504030201\"\r\n";
  const std::string begin = "!insertmacro KalvorenRegBegin 8\r\n";
  const std::string bytes = "!insertmacro KalvorenRegBytes 8 \"l0x807060504030201\"\r\n";
  const std::string key = "StrCpy $R7 \"a$$${U+007B}b}\"\r\n";
  const std::string end = "!insertmacro KalvorenRegEnd HKCU \"$R7\" \"n\" 11\r\n";
  const std::string enter64 = "StrCmp $PROGRAMFILES32 $PROGRAMFILES64 +2\r\nSetRegView 64\r\n";
  const std::string leave64 =
      "StrCmp $PROGRAMFILES32 $PROGRAMFILES64 +2\r\nSetRegView lastused\r\n";
  const std::string one64 =
      "!insertmacro KalvorenReg64 HKCU \"K\" \"q\" 11 8 \"l0x807060504030201\"\r\n";
  const std::string text =
      "StrCpy $R9 \"$PROGRAMFILES\\x $\\\"\"\r\n!insertmacro KalvorenRegText\r\n";
  const std::string unicode = "!ifdef NSIS_UNICODE\r\n", ansi = "!else\r\n", done = "!endif\r\n";
  const std::string guard =
      "!if ${NSIS_MAX_STRLEN} < 2001\r\n!error \"HKCU\\K, value $\\\"a${U+0024}{b$\\\": "
      "${NSIS_MAX_STRLEN}\"\r\n!endif\r\n";
  const struct {
    const char* what;
    std::string lines;
    bool good;
  } cases[] = {
      {"one line", macros + one, true},
      {"before the macros", one + macros, false},
      {"macros twice", macros + one + macros, false},
      {"a value in pieces", macros + begin + bytes + key + end, true},
      {"text pieces",
       macros + "!insertmacro KalvorenRegBegin 2002\r\n" + text + text +
           "!insertmacro KalvorenRegEnd HKCU \"K\" \"n\" 1\r\n",
       true},
      {"a register not set", macros + begin + bytes + end, false},
      {"a piece of other bytes",
       macros +
           "!insertmacro KalvorenRegBegin 8\r\n"
           "!insertmacro KalvorenRegBytes 7 \"l1\"\r\n" +
           key + end,
       false},
      {"members the forms never write",
       macros + "!insertmacro KalvorenReg HKCU \"K\" \"q\" 11 8 "
                "\"l 0x1\"\r\n",
       false},
      {"a symbol through a macro",
       macros + "!insertmacro KalvorenReg HKCU \"a${U+000B}\" \"q\" 3 1 "
                "\"&i1 1\"\r\n",
       false},
      {"a value not ended", macros + begin + bytes, false},
      {"another command inside a value",
       macros + begin + "DeleteRegKey HKCU \"K\"\r\n" + bytes + key + end, false},
      {"text without its piece", macros + begin + "!insertmacro KalvorenRegText\r\n" + key + end,
       false},
      {"a piece not taken", macros + begin + "StrCpy $R9 \"x\"\r\n" + key + end, false},
      {"forms for each kind", macros + unicode + one + ansi + one + done, true},
      {"forms nested", macros + unicode + unicode + one + ansi + one + done + done, false},
      {"forms not ended", macros + unicode + one + ansi + one, false},
      {"the macros inside forms", unicode + macros + one + ansi + done, false},
      {"a guard", guard + "WriteRegStr HKCU \"K\" \"a\" \"b\"\r\n", true},
      {"a guard with a symbol", "!if ${NSIS_MAX_STRLEN} < 2\r\n!error \"${NSISDIR}\"\r\n!endif\r\n",
       false},
      {"a guard with a raw quote", "!if ${NSIS_MAX_STRLEN} < 2\r\n!error \"a\"b\"\r\n!endif\r\n",
       false},
      {"the scratch variable",
       macros + "Push $0\r\nStrCpy $0 \"\\\"\r\n"
                "!insertmacro KalvorenReg HKCU \"K$$$0\" \"n\" 3 1 \"&i1 1\"\r\n"
                "Pop $0\r\n",
       true},
      {"the 64-bit view's frame and macros",
       macros + enter64 + one64 + "!insertmacro KalvorenRegBegin 1\r\n" +
           "!insertmacro KalvorenRegEnd64 HKCU \"K\" \"n\" 3\r\n" + leave64,
       true},
      {"a frame not left", macros + enter64 + one64, false},
      {"a frame left twice", enter64 + leave64 + leave64, false},
      {"a frame inside forms", macros + unicode + enter64 + one64 + ansi + one64 + done, false},
      {"a frame inside a value", macros + begin + enter64 + bytes + key + end, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string fault = CheckScript(b + c.lines + e, b, e);
    EXPECT_EQ(fault.empty(), c.good) << fault;
  }
}

TEST(ScriptGrammarTest, ContinuedLinesMakeOneCommand) {
  const std::string b = fuzz::Banner(BeginBanner), e = fuzz::Banner(EndBanner);
  EXPECT_EQ(CheckScript(b + "DeleteRegKey HK\\\r\nCU \"K\"\r\n" + e, b, e), "");
  EXPECT_NE(CheckScript(b + "DeleteRegKey HKCU\\\r\n \"K\"\r\n" + e, b, e), "");
  EXPECT_NE(CheckScript(b + "DeleteRegKey HKCU \"K\"\\\r\n" + e, b, e), "");
  const std::string too_long = "WriteRegBin HKCU \"K\" \"n\" " + std::string(20000, '0');
  EXPECT_NE(CheckScript(b + too_long + "\r\n" + e, b, e), "");
  // Unless the conversion said that it wrote such a line.
  EXPECT_EQ(CheckScript(b + too_long + "\r\n" + e, b, e, fuzz::LongLines::Noted), "");
}

// Each REG file the fuzzer found a fault with, converted: the script keeps
// its shape.
TEST(ScriptGrammarTest, FuzzFindingsConvertToWellFormedScripts) {
  const std::string begin = fuzz::Banner(BeginBanner), end = fuzz::Banner(EndBanner);

  const std::filesystem::path folder = std::filesystem::path(KALVOREN_TEST_DATA) / "fuzz";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    SCOPED_TRACE(entry.path().filename().string());
    testing::CapturedStreams streams;
    RunContext run{streams.messages, {}};
    ASSERT_EQ(static_cast<int>(ConvertRegFile(run, streams.script, testing::SystemFiles(),
                                              entry.path().string())),
              0);
    EXPECT_EQ(CheckScript(streams.Script(), begin, end), "") << streams.Script();
  }
}

// The same fault found in the live registry: a vertical tab and a form feed in
// a key name, a value name and string data.
TEST(ScriptGrammarTest, LiveKeyWithVerticalTabAndFormFeedConvertsToWellFormedScript) {
  const std::string begin = fuzz::Banner(BeginBanner), end = fuzz::Banner(EndBanner);
  MemoryRegistry registry;
  registry.SetString(RootKey::CurrentUser, "Fuzz\\v\vk", "n\f", "a\vb\fc");
  testing::CapturedStreams streams;
  RunContext run{streams.messages, {}};
  ASSERT_EQ(static_cast<int>(ConvertRegistryKey(run, registry, streams.script, RecurseSubkeys::Yes,
                                                "Fuzz", "HKCU", RootKey::CurrentUser)),
            0);
  EXPECT_EQ(CheckScript(streams.Script(), begin, end), "") << streams.Script();
}

}  // namespace
}  // namespace kalvoren
