#include "regfile/commands/reg_entry_converter.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "regfile/reading/line_cutter.h"
#include "regfile/reading/reg_line_reader.h"
#include "test_support.h"

namespace kalvoren {
namespace {

using testing::CapturedStreams;
using testing::Crlf;

struct Converted {
  std::string script;
  std::string messages;
};

// The keys and values of `text` (REG lines after the header) read as the
// reader reads them and converted, with the warning about values that lost
// their type.
Converted ConvertText(std::string_view text, const TextRules& rules = {},
                      DataText typed_text = DataText::Utf16, PluginUse plugin = PluginUse::Used) {
  CapturedStreams streams;
  RunContext run{streams.messages, rules, RegistryView::Default, ShellContext::Off, plugin};
  RegEntryConverter converter(run, streams.script);
  converter.SetTypedText(typed_text);
  SkippedLines skipped;
  RegLineReader reader(converter, rules.text, skipped);
  LineCutter lines(reader);
  lines.Feed(text);
  lines.Finish();
  reader.Finish();
  run.type_losses.WriteWarning(streams.messages);
  return {testing::WithoutPluginMacros(streams.Script()), streams.Messages()};
}

// One key line `[name]` with its lines, each followed by a line break.
Converted ConvertSection(std::string_view name, const std::vector<std::string>& lines,
                         const TextRules& rules = {}, DataText typed_text = DataText::Utf16,
                         PluginUse plugin = PluginUse::Used) {
  std::string text = "[" + std::string(name) + "]\r\n";
  for (const std::string& line : lines) text += line + "\r\n";
  return ConvertText(text, rules, typed_text, plugin);
}

// One value line and the command it gives in the key HKEY_CURRENT_USER\K
// ("" when it writes nothing). A line after it shows that it swallowed
// nothing.
struct EntryCase {
  const char* line;
  const char* expected;
};

void CheckEntries(std::span<const EntryCase> cases, const TextRules& rules = {}) {
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(
        ConvertSection("HKEY_CURRENT_USER\\K", {c.line, "\"next\"=\"line\""}, rules).script,
        Crlf(std::string(c.expected) + "WriteRegStr HKEY_CURRENT_USER \"K\" \"next\" \"line\"\n"));
  }
}

TEST(RegEntryConverterTest, Dwords) {
  const EntryCase cases[] = {
      {"\"Count\"=dword:0000001f", "WriteRegDWORD HKEY_CURRENT_USER \"K\" \"Count\" 0x1f\n"},
      {"\"Max\"=dword:FFFFFFFF", "WriteRegDWORD HKEY_CURRENT_USER \"K\" \"Max\" 0xffffffff\n"},
      {"\"Zero\"=dword:00000000", "WriteRegDWORD HKEY_CURRENT_USER \"K\" \"Zero\" 0x0\n"},
      // One to eight digits, blanks around them, a comment after them.
      {"\"Short\"=dword:1f", "WriteRegDWORD HKEY_CURRENT_USER \"K\" \"Short\" 0x1f\n"},
      {"\"Blanks\"=dword: \t 2 \t", "WriteRegDWORD HKEY_CURRENT_USER \"K\" \"Blanks\" 0x2\n"},
      {"\"Note\"=dword:00000003;c", "WriteRegDWORD HKEY_CURRENT_USER \"K\" \"Note\" 0x3\n"},
      {"\"NoDigit\"=dword: ; c", "WriteRegDWORD HKEY_CURRENT_USER \"K\" \"NoDigit\" 0x0\n"},
      {"\"Nine\"=dword:100000001", ""},
      {"\"Long\"=dword:0000000000000000123456789abcdef0", ""},
      {"\"Continued\"=dword:00000001\\", ""},
      {"\"Bad\"=dword:", ""},
      {"\"Bad\"=dword:12 x", ""},
      {"\"Bad\"=dword:-1", ""},
      {"\"Bad\"=dword:0x1", ""},
      {"\"Bad\"=dword:1dword:2", ""},
      // Eight characters, as the registry editor writes a DWORD, one of them
      // no digit.
      {"\"Bad\"=dword:0000000g", ""},
      {"\"Bad\"=dword:0000 001", ""},
      {"\"Bad\"=dword:-0000001", ""},
      {"\"Mixed\"=dword:ABcdEF09", "WriteRegDWORD HKEY_CURRENT_USER \"K\" \"Mixed\" 0xabcdef09\n"},
      {"\"Big\"=DWORD:00000001", ""},
  };
  CheckEntries(cases);
}

TEST(RegEntryConverterTest, BinaryData) {
  const EntryCase cases[] = {
      {"\"Data\"=hex:01,02,03,\\\n  04,05",
       "WriteRegBin HKEY_CURRENT_USER \"K\" \"Data\" 0102030405\n"},
      {"\"Case\"=hex:AB,cd", "WriteRegBin HKEY_CURRENT_USER \"K\" \"Case\" ABcd\n"},
      {"\"Empty\"=hex:", "WriteRegBin HKEY_CURRENT_USER \"K\" \"Empty\" \"\"\n"},
      {"\"Typed\"=hex(3):0a", "WriteRegBin HKEY_CURRENT_USER \"K\" \"Typed\" 0a\n"},
      {"\"NoNumber\"=hex(x):01", ""},
      {"\"Prefix\"=hex(0x3):01", ""},
      {"\"NoColon\"=hex(2)", ""},
      {"\"NoBackslash\"=hex:01,02\\", ""},
      {"\"Quote\"=hex:01,\"02\"", ""},
      {"\"Dollar\"=hex:01,$0", ""},
      {"\"Letter\"=hex:0g", ""},
      // Each item between commas is a number of at most ff, as the C library
      // reads one in base 16: a lone digit has a leading zero, and blanks,
      // a sign, "0x" and zeros may come before its digits, but no blank
      // before the comma after it.
      {"\"Items\"=hex:1,2", "WriteRegBin HKEY_CURRENT_USER \"K\" \"Items\" 0102\n"},
      {"\"Mixed\"=hex:ab,c,D", "WriteRegBin HKEY_CURRENT_USER \"K\" \"Mixed\" ab0c0D\n"},
      {"\"Blanks\"=hex: 1,\t02, \\\n  3",
       "WriteRegBin HKEY_CURRENT_USER \"K\" \"Blanks\" 010203\n"},
      {"\"Forms\"=hex:001,0x1F,+2,-0,\v3",
       "WriteRegBin HKEY_CURRENT_USER \"K\" \"Forms\" 011f020003\n"},
      {"\"Comment\"=hex:01,02 ; c", "WriteRegBin HKEY_CURRENT_USER \"K\" \"Comment\" 0102\n"},
      {"\"Last\"=hex:01,02,", "WriteRegBin HKEY_CURRENT_USER \"K\" \"Last\" 0102\n"},
      {"\"BlankBeforeComma\"=hex: 1 ,2", ""},
      {"\"EmptyItems\"=hex:01,,02", ""},
      {"\"Three\"=hex:01,abc", ""},
      {"\"Negative\"=hex:-1", ""},
      {"\"Inner\"=hex:1 2", ""},
      {"\"NoCommas\"=hex:01 02", ""},
      {"\"Run\"=hex:0102", ""},
      {"\"OneDword\"=hex(4):1,2,3,4",
       "WriteRegDWORD HKEY_CURRENT_USER \"K\" \"OneDword\" 0x4030201\n"},
      {"\"Upper\"=HEX:01", ""},
  };
  CheckEntries(cases);
}

// The script without the line continuations that keep its lines short: each
// backslash at a line's end with the line end and the next line's blanks.
std::string Unwrapped(std::string script) {
  for (std::size_t at; (at = script.find("\\\r\n")) != std::string::npos;) {
    std::size_t end = at + 3;
    while (end < script.size() && (script[end] == ' ' || script[end] == '\t')) ++end;
    script.erase(at, end - at);
  }
  return script;
}

// Data longer than what is gathered before its line is checked first and
// then copied into the line: the same digits, and nothing for data that
// proves no hex data only near its end.
TEST(RegEntryConverterTest, LongBinaryData) {
  std::string data;
  std::string digits;
  for (int i = 0; i < 30000; ++i) {
    const std::string byte = {"0123456789abcdef"[i / 16 % 16], "0123456789ABCDEF"[i % 16]};
    data += byte + (i % 25 == 24 ? ",\\\r\n  " : ",");
    digits += byte;
  }
  data += "7";
  digits += "07";
  const auto convert = [](const std::string& line) {
    return ConvertSection("HKEY_CURRENT_USER\\K", {line}, {}, DataText::Utf16, PluginUse::Off);
  };
  const Converted good = convert("\"Long\"=hex:" + data);
  EXPECT_EQ(Unwrapped(good.script),
            Crlf("!if ${NSIS_MAX_STRLEN} < 10001\n"
                 "!error \"HKEY_CURRENT_USER\\K, value $\\\"Long$\\\": 30001 bytes of data, which "
                 "makensis takes only with NSIS_MAX_STRLEN 10001 or more (this one has "
                 "${NSIS_MAX_STRLEN}); convert without -noplugin to install it\"\n"
                 "!endif\n") +
                "WriteRegBin HKEY_CURRENT_USER \"K\" \"Long\" " + digits + "\r\n");
  // The value is skipped; its key is still created.
  const std::string new_key = Crlf(testing::NewKey("HKEY_CURRENT_USER", "K"));
  EXPECT_EQ(convert("\"Long\"=hex:" + data + "g").script, new_key);
  // Through the plug-in, in pieces of struct members.
  const Converted plugin = ConvertSection("HKEY_CURRENT_USER\\K", {"\"Long\"=hex:" + data});
  EXPECT_TRUE(plugin.script.starts_with("!insertmacro KalvorenRegBegin 30001\r\n"))
      << plugin.script;
  EXPECT_TRUE(
      plugin.script.ends_with("\r\n!insertmacro KalvorenRegEnd HKEY_CURRENT_USER \"K\" "
                              "\"Long\" 3\r\n"));
  EXPECT_EQ(plugin.messages, "");
  EXPECT_EQ(ConvertSection("HKEY_CURRENT_USER\\K", {"\"Long\"=hex:" + data + "g"}).script, new_key);
}

// The note about 32-bit view keys follows every key's path, the segments of a
// key below the one before it included.
TEST(RegEntryConverterTest, SeesWow64KeysInEverySection) {
  const struct {
    std::vector<std::string> sections;
    bool seen;
  } cases[] = {
      {{"HKEY_LOCAL_MACHINE\\Software\\Acme", "HKEY_LOCAL_MACHINE\\Software\\Acme\\WOW6432Node"},
       true},
      {{"HKEY_LOCAL_MACHINE\\Software\\WOW6432Nod", "HKEY_LOCAL_MACHINE\\Software\\WOW6432Node"},
       true},
      {{"HKEY_LOCAL_MACHINE\\Software", "HKEY_LOCAL_MACHINE\\Software\\WOW6432NodeX"}, false},
      {{"HKEY_LOCAL_MACHINE\\Software\\A", "HKEY_LOCAL_MACHINE\\WOW6432Node\\A"}, true},
      {{"-HKEY_LOCAL_MACHINE\\WOW6432Node"}, true},
      {{"HKEY_LOCAL_MACHINE\\Software\\Acme", "HKEY_LOCAL_MACHINE\\Software\\Acme"}, false},
      // A sibling: the segments after the shared ones are new.
      {{"HKEY_LOCAL_MACHINE\\Software\\A\\B", "HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\C"},
       true},
      {{"HKEY_LOCAL_MACHINE\\Software\\A", "HKEY_LOCAL_MACHINE\\Software\\B\\wow6432node"}, true},
      {{"HKEY_LOCAL_MACHINE\\Software\\WOW6432NodeA", "HKEY_LOCAL_MACHINE\\Software\\WOW6432Node"},
       true},
      {{"HKEY_LOCAL_MACHINE\\Software\\A\\B", "HKEY_LOCAL_MACHINE\\Software\\C"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sections.back());
    CapturedStreams streams;
    const TextRules rules;
    RunContext run{streams.messages, rules};
    RegEntryConverter converter(run, streams.script);
    SkippedLines skipped;
    RegLineReader reader(converter, rules.text, skipped);
    for (const std::string& name : c.sections) reader.Line("[" + name + "]", LineLoss::Kept);
    reader.Finish();
    EXPECT_EQ(converter.SawWow64Keys(), c.seen);
  }
}

// A key's path is escaped the same whatever key came before it, also where
// the key before it ends in a character whose escape looks ahead.
TEST(RegEntryConverterTest, AKeyIsEscapedAloneWhateverKeyCameBefore) {
  const std::string cu = "HKEY_CURRENT_USER\\";
  const std::string lm = "HKEY_LOCAL_MACHINE\\";
  const std::vector<std::vector<std::string>> cases = {
      {cu + "A", cu + "A\\B$", cu + "A\\B$\\C\"D"},
      {cu + "A$", cu + "A$\\n"},
      {cu + "A$", cu + "A$\\{x}"},
      {cu + "A$", cu + "A$\\\\t"},
      {cu + "A\xE9", cu + "A\xE9\\B"},
      {cu + "A", lm + "A\\B", "-" + cu + "A\\B\\C"},
      {cu + "A", "bad root\\A\\B", cu + "A\\B"},
      // Siblings share their first segments, with or without escapes in
      // them or in what follows.
      {cu + "A\\B\\C", cu + "A\\D", cu + "A\\E$"},
      {cu + "A$x\\B", cu + "A$x\\C"},
      {cu + "A\"x\\B", cu + "A\"x\\C"},
      {cu + "A\\B\"", cu + "A\\C"},
      {cu + "A\\B\\C", cu + "A\\B"},
      {cu + "A\xE9\\B", cu + "A\xE9\\C"},
      {cu + "Software\\Vendor\\Product\\Settings", cu + "Software\\Vendor\\Other\\x\ty"},
      {cu + "Ab\\x", cu + "Ac"},
      {cu + "A\\B", lm + "A\\C", lm + "A\\D", "\\A\\E", lm + "A\\F"},
      {cu + "A\\B", lm + "A\\B\\C"},
  };
  const auto convert = [](const std::vector<std::string>& sections) {
    CapturedStreams streams;
    const TextRules rules;
    RunContext run{streams.messages, rules};
    RegEntryConverter converter(run, streams.script);
    SkippedLines skipped;
    RegLineReader reader(converter, rules.text, skipped);
    for (const std::string& name : sections) reader.Line("[" + name + "]", LineLoss::Kept);
    reader.Finish();
    return streams.Script();
  };
  for (const auto& sections : cases) {
    SCOPED_TRACE(sections.back());
    std::string alone;
    for (const std::string& name : sections) alone += convert({name});
    EXPECT_EQ(convert(sections), alone);
  }
}

// The warning for one value of section HKEY_CURRENT_USER\K that lost its type.
std::string OneTypeLost(std::string_view name, std::string_view type) {
  return "Warning:\r\n\t1 value was written as REG_BINARY with the data's bytes, since NSIS "
         "cannot write it with its type:\r\n\tHKEY_CURRENT_USER\\K, value \"" +
         std::string(name) + "\" (" + std::string(type) + ")\r\n";
}

// A line written through the plug-in for the value `name` of
// HKEY_CURRENT_USER\K.
std::string Plugin(std::string_view name, std::string_view rest) {
  return "!insertmacro KalvorenReg HKEY_CURRENT_USER \"K\" \"" + std::string(name) + "\" " +
         std::string(rest);
}
// The same value in a form for each kind of installer.
std::string Forms(std::string_view unicode, std::string_view ansi) {
  return "!ifdef NSIS_UNICODE\n" + std::string(unicode) + "\n!else\n" + std::string(ansi) +
         "\n!endif";
}

struct TypedCase {
  DataText encoding;
  const char* line;
  std::string script;
  std::string messages;
};

void CheckTyped(std::span<const TypedCase> cases, PluginUse plugin) {
  TextRules folders;
  folders.folders.entries[FolderTable::kProgramFiles].path = "C:\\Program Files\\";
  for (const TypedCase& c : cases) {
    SCOPED_TRACE(c.line);
    const Converted converted =
        ConvertSection("HKEY_CURRENT_USER\\K", {c.line}, folders, c.encoding, plugin);
    // A value that writes nothing leaves its key created empty.
    EXPECT_EQ(converted.script, c.script.empty() ? Crlf(testing::NewKey("HKEY_CURRENT_USER", "K"))
                                                 : Crlf(c.script + "\n"));
    EXPECT_EQ(converted.messages, c.messages);
  }
}

// Each value installs as the registry editor stores it: typed text with a
// NUL added where it had none, and in the code page for an ANSI installer
// where the plug-in writes it.
TEST(RegEntryConverterTest, TypedDataKeepsItsTypeAndBytes) {
  const TypedCase cases[] = {
      // Typed text of a version-5 file: UTF-16LE, escaped as registry text.
      {DataText::Utf16, R"("Exp"=hex(2):25,00,41,00,25,00,00,00)",
       R"(WriteRegExpandStr HKEY_CURRENT_USER "K" "Exp" "%A%")", ""},
      {DataText::Utf16, R"("Str"=hex(1):41,00,24,00,0a,00,22,00,5c,00,5c,00,00,00)",
       R"(WriteRegStr HKEY_CURRENT_USER "K" "Str" "A$$$\n$\"\\")", ""},
      {DataText::Utf16,
       "\"Dir\"=hex(1):43,00,3a,00,5c,00,50,00,72,00,6f,00,67,00,72,00,61,00,6d,00,20,00,46,\\\n"
       "  00,69,00,6c,00,65,00,73,00,5c,00,41,00,00,00",
       R"(WriteRegStr HKEY_CURRENT_USER "K" "Dir" "$PROGRAMFILES\A")", ""},
      {DataText::Utf16, R"("NoEnd"=hex(2):41,00)",
       R"(WriteRegExpandStr HKEY_CURRENT_USER "K" "NoEnd" "A")", ""},
      {DataText::Utf16, R"(@=hex(1):e9,00,ac,20,00,4e,00,00)",
       "WriteRegStr HKEY_CURRENT_USER \"K\" \"\" \"\xE9\x80?\"", ""},
      {DataText::Utf16, R"("Nuls"=hex(2):41,00,00,00,00,00)",
       Forms(Plugin("Nuls", R"(2 6 "&i4 0x41,&i2 0")"), Plugin("Nuls", R"(2 3 "&i2 0x41,&i1 0")")),
       ""},
      {DataText::Utf16, R"("Empty"=hex(2):)", Plugin("Empty", R"(2 0 "")"), ""},
      {DataText::Utf16, R"("Odd"=hex(1):41,00,00)",
       Forms(Plugin("Odd", R"(1 3 "&i2 0x41,&i1 0")"), Plugin("Odd", R"(1 1 "&i1 0x41")")), ""},
      {DataText::Utf16, R"("Inner"=hex(2):41,00,00,00,42,00,00,00)",
       Forms(Plugin("Inner", R"(2 8 "l0x4200000041")"), Plugin("Inner", R"(2 4 "&i4 0x420041")")),
       ""},
      {DataText::Utf16, R"("Digits"=hex(1):4)",
       Forms(Plugin("Digits", R"(1 1 "&i1 4")"), Plugin("Digits", R"(1 0 "")")), ""},
      {DataText::Utf16, R"("Multi"=hex(7):61,00,00,00,62,00,00,00,00,00)",
       R"(WriteRegMultiStr /REGEDIT5 HKEY_CURRENT_USER "K" "Multi" 61000000620000000000)", ""},
      {DataText::Utf16, R"("NoStrings"=hex(7):00,00,00,00)",
       R"(WriteRegMultiStr /REGEDIT5 HKEY_CURRENT_USER "K" "NoStrings" 00000000)", ""},
      {DataText::Utf16, R"("Euro"=hex(7):ac,20,00,00,00,00)",
       Forms(R"(WriteRegMultiStr /REGEDIT5 HKEY_CURRENT_USER "K" "Euro" ac2000000000)",
             R"(WriteRegMultiStr /REGEDIT5 HKEY_CURRENT_USER "K" "Euro" 800000000000)"),
       ""},
      {DataText::Utf16, R"("Empty"=hex(7):00,00)",
       Forms(Plugin("Empty", R"(7 2 "&i2 0")"), Plugin("Empty", R"(7 1 "&i1 0")")), ""},
      {DataText::Utf16, R"("Short"=hex(7):61,00,00,00)",
       Forms(Plugin("Short", R"(7 4 "&i4 0x61")"), Plugin("Short", R"(7 2 "&i2 0x61")")), ""},
      {DataText::Utf16, R"("NoNul"=hex(7):61,00)",
       Forms(Plugin("NoNul", R"(7 4 "&i4 0x61")"), Plugin("NoNul", R"(7 2 "&i2 0x61")")), ""},
      {DataText::Utf16, R"("OddMulti"=hex(7):61,00,00,00,00)",
       Forms(Plugin("OddMulti", R"(7 5 "&i4 0x61,&i1 0")"),
             Plugin("OddMulti", R"(7 2 "&i2 0x61")")),
       ""},
      // Typed text of a REGEDIT4 file: the code page's, widened.
      {DataText::Ansi, R"("Str"=hex(1):63,61,66,e9,00)",
       "WriteRegStr HKEY_CURRENT_USER \"K\" \"Str\" \"caf\xE9\"", ""},
      {DataText::Ansi, R"("Exp"=hex(2):25,41,25)",
       R"(WriteRegExpandStr HKEY_CURRENT_USER "K" "Exp" "%A%")", ""},
      {DataText::Ansi, R"("Inner"=hex(2):41,00,42,00)",
       Forms(Plugin("Inner", R"(2 8 "l0x4200000041")"), Plugin("Inner", R"(2 4 "&i4 0x420041")")),
       ""},
      {DataText::Ansi, R"("Multi"=hex(7):61,00,80,00,00)",
       Forms(R"(WriteRegMultiStr /REGEDIT5 HKEY_CURRENT_USER "K" "Multi" 61000000ac2000000000)",
             R"(WriteRegMultiStr /REGEDIT5 HKEY_CURRENT_USER "K" "Multi" 61000000800000000000)"),
       ""},
      {DataText::Ansi, R"("Short"=hex(7):61,00)",
       Forms(Plugin("Short", R"(7 4 "&i4 0x61")"), Plugin("Short", R"(7 2 "&i2 0x61")")), ""},
      {DataText::Ansi, R"("Empty"=hex(7):00)",
       Forms(Plugin("Empty", R"(7 2 "&i2 0")"), Plugin("Empty", R"(7 1 "&i1 0")")), ""},
      // Types without text are alike in both.
      {DataText::Ansi, R"("None"=hex(0):)", R"(WriteRegNone HKEY_CURRENT_USER "K" "None")", ""},
      {DataText::Ansi, R"("None"=hex(0):01,ff)",
       R"(WriteRegNone HKEY_CURRENT_USER "K" "None" 01ff)", ""},
      {DataText::Ansi, R"("Dword"=hex(4):78,56,34,12)",
       R"(WriteRegDWORD HKEY_CURRENT_USER "K" "Dword" 0x12345678)", ""},
      {DataText::Ansi, R"("Short"=hex(4):01,02,03)", Plugin("Short", R"(4 3 "&i2 0x201,&i1 3")"),
       ""},
      {DataText::Ansi, R"("Long"=hex(4):01,02,03,04,05)",
       Plugin("Long", R"(4 5 "&i4 0x4030201,&i1 5")"), ""},
      {DataText::Ansi, R"("Qword"=hex(b):01,02,03,04,05,06,07,08)",
       Plugin("Qword", R"(11 8 "l0x807060504030201")"), ""},
      {DataText::Ansi, R"("Empty"=hex(b):)", Plugin("Empty", R"(11 0 "")"), ""},
      {DataText::Ansi, R"("Big"=hex(5):00,00,00,01)", Plugin("Big", R"(5 4 "&i4 0x1000000")"), ""},
      {DataText::Ansi, R"("Link"=hex(6):41,00)", Plugin("Link", R"(6 2 "&i2 0x41")"), ""},
      {DataText::Ansi, R"("List"=hex(8):ff,fe,fd,fc,fb,fa,f9,f8,f7)",
       Plugin("List", R"(8 9 "l0xf8f9fafbfcfdfeff,&i1 0xf7")"), ""},
      {DataText::Ansi, R"("High"=hex(00020000):01)", Plugin("High", R"(131072 1 "&i1 1")"), ""},
      {DataText::Ansi, R"("Top"=hex(ffffffff):01)", Plugin("Top", R"(0xffffffff 1 "&i1 1")"), ""},
      {DataText::Ansi, R"("Bad"=hex(b):01,0g)", "", ""},
  };
  CheckTyped(cases, PluginUse::Used);
}

// With the plug-in off, NSIS's commands come as close as they can: typed
// data that none can hold is written as binary data, and noted.
TEST(RegEntryConverterTest, WithoutThePluginTypedDataNoCommandHoldsIsWrittenAsBinary) {
  const TypedCase cases[] = {
      {DataText::Utf16, R"("Nuls"=hex(2):41,00,00,00,00,00)",
       R"(WriteRegExpandStr HKEY_CURRENT_USER "K" "Nuls" "A")", ""},
      {DataText::Utf16, R"("Empty"=hex(2):)",
       R"(WriteRegExpandStr HKEY_CURRENT_USER "K" "Empty" "")", ""},
      {DataText::Utf16, R"("Odd"=hex(1):41,00,00)",
       R"(WriteRegBin HKEY_CURRENT_USER "K" "Odd" 410000)", OneTypeLost("Odd", "REG_SZ")},
      {DataText::Utf16, R"("Inner"=hex(2):41,00,00,00,42,00,00,00)",
       R"(WriteRegBin HKEY_CURRENT_USER "K" "Inner" 4100000042000000)",
       OneTypeLost("Inner", "REG_EXPAND_SZ")},
      {DataText::Utf16, R"("Short"=hex(7):61,00,00,00)",
       R"(WriteRegBin HKEY_CURRENT_USER "K" "Short" 61000000)",
       OneTypeLost("Short", "REG_MULTI_SZ")},
      {DataText::Utf16, R"("Euro"=hex(7):ac,20,00,00,00,00)",
       Forms(R"(WriteRegMultiStr /REGEDIT5 HKEY_CURRENT_USER "K" "Euro" ac2000000000)",
             R"(WriteRegMultiStr /REGEDIT5 HKEY_CURRENT_USER "K" "Euro" 800000000000)"),
       ""},
      {DataText::Ansi, R"("Short"=hex(4):01,02,03)",
       R"(WriteRegBin HKEY_CURRENT_USER "K" "Short" 010203)", OneTypeLost("Short", "REG_DWORD")},
      {DataText::Ansi, R"("Qword"=hex(b):01,02,03,04,05,06,07,08)",
       R"(WriteRegBin HKEY_CURRENT_USER "K" "Qword" 0102030405060708)",
       OneTypeLost("Qword", "REG_QWORD")},
      {DataText::Ansi, R"("High"=hex(00020000):01)",
       R"(WriteRegBin HKEY_CURRENT_USER "K" "High" 01)", OneTypeLost("High", "type 0x20000")},
  };
  CheckTyped(cases, PluginUse::Off);
}

TEST(RegEntryConverterTest, OneWarningCountsTheValuesThatLostTheirTypeAndNamesTheFirstFive) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 7; ++i) lines.push_back("\"Q" + std::to_string(i) + "\"=hex(b):00");
  lines.push_back("@=hex(6):00");
  const Converted converted = ConvertSection("HKEY_CURRENT_USER\\Software\\$App", lines, {},
                                             DataText::Utf16, PluginUse::Off);
  EXPECT_EQ(converted.messages,
            Crlf("Warning:\n"
                 "\t8 values were written as REG_BINARY with the data's bytes, "
                 "since NSIS cannot write them with their types:\n"
                 "\tHKEY_CURRENT_USER\\Software\\$App, value \"Q1\" (REG_QWORD)\n"
                 "\tHKEY_CURRENT_USER\\Software\\$App, value \"Q2\" (REG_QWORD)\n"
                 "\tHKEY_CURRENT_USER\\Software\\$App, value \"Q3\" (REG_QWORD)\n"
                 "\tHKEY_CURRENT_USER\\Software\\$App, value \"Q4\" (REG_QWORD)\n"
                 "\tHKEY_CURRENT_USER\\Software\\$App, value \"Q5\" (REG_QWORD)\n"
                 "\tand 3 more\n"));
  EXPECT_EQ(
      ConvertSection("HKEY_CURRENT_USER\\K", {"@=hex(6):00"}, {}, DataText::Utf16, PluginUse::Off)
          .messages,
      Crlf("Warning:\n\t1 value was written as REG_BINARY with the data's bytes, since NSIS "
           "cannot write it with its type:\n\tHKEY_CURRENT_USER\\K, default value "
           "(REG_LINK)\n"));
}

TEST(RegEntryConverterTest, NamesAndStrings) {
  TextRules folders;
  folders.folders.entries[FolderTable::kProgramFiles].path = "C:\\Program Files\\";
  const EntryCase cases[] = {
      {"@=\"Default $x\"", "WriteRegStr HKEY_CURRENT_USER \"K\" \"\" \"Default $$x\"\n"},
      {"\"Path\"=\"C:\\\\Tools\\\\\"",
       "WriteRegStr HKEY_CURRENT_USER \"K\" \"Path\" \"C:\\Tools\\\"\n"},
      {"\"Dir\"=\"C:\\\\Program Files\\\\App\"",
       "WriteRegStr HKEY_CURRENT_USER \"K\" \"Dir\" \"$PROGRAMFILES\\App\"\n"},
      {"xyz", ""},
      {"\"@\"=\"quoted at\"", "WriteRegStr HKEY_CURRENT_USER \"K\" \"@\" \"quoted at\"\n"},
      {"\"s\"=\"\"", "WriteRegStr HKEY_CURRENT_USER \"K\" \"s\" \"\"\n"},
      // The registry editor's escapes: a line feed and a carriage return;
      // before any other character a backslash stands for nothing.
      {"\"s\"=\"a\\nb\\rc\"", "WriteRegStr HKEY_CURRENT_USER \"K\" \"s\" \"a$\\nb$\\rc\"\n"},
      {"\"s\"=\"C:\\Tools\\a\\tb\"", "WriteRegStr HKEY_CURRENT_USER \"K\" \"s\" \"C:Toolsatb\"\n"},
      {"\"a\\nb\"=\"x\"", "WriteRegStr HKEY_CURRENT_USER \"K\" \"a$\\nb\" \"x\"\n"},
      {"\"s\"=\"$\\n$\\\\n$\\t\"",
       "WriteRegStr HKEY_CURRENT_USER \"K\" \"s\" \"$$$\\n$$${U+005C}n$$t\"\n"},
      {"\"s\"=\"a\\0b\"", ""},
      {"\"s\"=\"a\" b", ""},
      {"\"s\"=\"a\" ; note", "WriteRegStr HKEY_CURRENT_USER \"K\" \"s\" \"a\"\n"},
      {"\"s\" = \"a\"  ", "WriteRegStr HKEY_CURRENT_USER \"K\" \"s\" \"a\"\n"},
      {"\"open\"=\"abc", ""},
      {"\"s\"=\"C:\\\\App\\\"", ""},
      {"\"v\"=-", "DeleteRegValue HKEY_CURRENT_USER \"K\" \"v\"\n"},
      {"@=-", "DeleteRegValue HKEY_CURRENT_USER \"K\" \"\"\n"},
      {"\"v\"=\"-\"", "WriteRegStr HKEY_CURRENT_USER \"K\" \"v\" \"-\"\n"},
      // Names and strings are looked through in blocks of eight bytes and
      // four: an escaped byte in the first block, in the block of four and
      // in the bytes after it.
      {"\"$abcdefgh\"=\"x\"", "WriteRegStr HKEY_CURRENT_USER \"K\" \"$$abcdefgh\" \"x\"\n"},
      {"\"abcdefgh$ijk\"=\"x\"", "WriteRegStr HKEY_CURRENT_USER \"K\" \"abcdefgh$$ijk\" \"x\"\n"},
      {"\"abcdefghij$k\"=\"x\"", "WriteRegStr HKEY_CURRENT_USER \"K\" \"abcdefghij$$k\" \"x\"\n"},
      {"\"abcdefghijkl$\"=\"x\"", "WriteRegStr HKEY_CURRENT_USER \"K\" \"abcdefghijkl$$\" \"x\"\n"},
      {"\"abcdefgh\\\\\"=\"x\"", "WriteRegStr HKEY_CURRENT_USER \"K\" \"abcdefgh\\\" \"x\"\n"},
      {"\"s\"=\"abcdefghij\\\\kl\"",
       "WriteRegStr HKEY_CURRENT_USER \"K\" \"s\" \"abcdefghij\\kl\"\n"},
      {"\"s\"=\"abcdefghijkl\\rm\"",
       "WriteRegStr HKEY_CURRENT_USER \"K\" \"s\" \"abcdefghijkl$\\rm\"\n"},
      {"\"s\"=\"abcdefghijklmnop\fq\"",
       "WriteRegStr HKEY_CURRENT_USER \"K\" \"s\" \"abcdefghijklmnop${U+000C}q\"\n"},
      {"\"s\"=\"abc\\\"d\"", "WriteRegStr HKEY_CURRENT_USER \"K\" \"s\" \"abc$\\\"d\"\n"},
      {"\"\"=\"x\"", "WriteRegStr HKEY_CURRENT_USER \"K\" \"\" \"x\"\n"},
  };
  CheckEntries(cases, folders);
}

// A folder path without a backslash at its end can occur in text that holds
// no byte the escape changes: names and strings are then substituted all
// the same.
TEST(RegEntryConverterTest, AFolderPathWithoutAFinalBackslashMatchesPlainText) {
  TextRules rules;
  rules.folders.entries[FolderTable::kWindows].path = "Setup";
  const EntryCase cases[] = {
      {"\"Setup\"=\"setup files\"",
       "WriteRegStr HKEY_CURRENT_USER \"K\" \"$WINDIR\\\" \"$WINDIR\\ files\"\n"},
      {"\"Other\"=\"none\"", "WriteRegStr HKEY_CURRENT_USER \"K\" \"Other\" \"none\"\n"},
  };
  CheckEntries(cases, rules);
}

// A quoted name ends at its first unescaped quote, so "=" signs inside it
// stay in the name; a name needs its quotes (or "@"), and an "=" after them.
TEST(RegEntryConverterTest, QuotedNamesHoldEqualsSigns) {
  const EntryCase cases[] = {
      {R"("a=b"="c")", R"(WriteRegStr HKEY_CURRENT_USER "K" "a=b" "c")"
                       "\n"},
      {R"("Equals=In=Name"="x=y")", R"(WriteRegStr HKEY_CURRENT_USER "K" "Equals=In=Name" "x=y")"
                                    "\n"},
      {R"("=C:"="C:\\Tools")", R"(WriteRegStr HKEY_CURRENT_USER "K" "=C:" "C:\Tools")"
                               "\n"},
      {R"("a\"=b"="c")", R"(WriteRegStr HKEY_CURRENT_USER "K" "a$\"=b" "c")"
                         "\n"},
      {R"("a\\"="b=c")", R"(WriteRegStr HKEY_CURRENT_USER "K" "a\" "b=c")"
                         "\n"},
      {R"("a=b"=-)", R"(DeleteRegValue HKEY_CURRENT_USER "K" "a=b")"
                     "\n"},
      {R"("a=b"=dword:1)", R"(WriteRegDWORD HKEY_CURRENT_USER "K" "a=b" 0x1)"
                           "\n"},
      {R"(@="x=y")", R"(WriteRegStr HKEY_CURRENT_USER "K" "" "x=y")"
                     "\n"},
      {R"(  @ = "d")", R"(WriteRegStr HKEY_CURRENT_USER "K" "" "d")"
                       "\n"},
      {R"("a=b" "c")", ""},
      {R"("open=x)", ""},
      {R"("a\")", ""},
      {R"(x=y=z)", ""},
      {R"(@x="y")", ""},
      {R"("v"=)", ""},
      {R"("v"=abc)", ""},
      {R"("v"=-x)", ""},
  };
  CheckEntries(cases);
}

TEST(RegEntryConverterTest, EachEntryUsesItsOwnValue) {
  EXPECT_EQ(
      ConvertSection("HKEY_CURRENT_USER\\K", {"\"dup\"=\"1\"", "\"DUP\"=\"2\"", "=x", "y"}).script,
      Crlf("WriteRegStr HKEY_CURRENT_USER \"K\" \"dup\" \"1\"\n"
           "WriteRegStr HKEY_CURRENT_USER \"K\" \"DUP\" \"2\"\n"));
}

// A key is written with the editor's long root name, its path as the editor
// opens it; a key line the script cannot follow writes nothing and is
// named in a warning, and the values after it go nowhere.
TEST(RegEntryConverterTest, Keys) {
  const struct {
    const char* name;
    std::vector<std::string> lines;
    std::string script;
    const char* messages;
  } cases[] = {
      {"-HKEY_CURRENT_USER\\Software\\Old",
       {"\"a\"=\"b\""},
       "DeleteRegKey HKEY_CURRENT_USER \"Software\\Old\"\n",
       ""},
      {"HKEY_CURRENT_USER\\Software\\Empty",
       {},
       testing::NewKey("HKEY_CURRENT_USER", "Software\\Empty"),
       ""},
      {"HKEY_CURRENT_USER\\Software\\Skipped",
       {"\"a\"=\"unclosed", "# note"},
       testing::NewKey("HKEY_CURRENT_USER", "Software\\Skipped"),
       ""},
      {"HKEY_CURRENT_USER\\Software\\Deletes",
       {"\"a\"=-"},
       "DeleteRegValue HKEY_CURRENT_USER \"Software\\Deletes\" \"a\"\n" +
           testing::NewKey("HKEY_CURRENT_USER", "Software\\Deletes"),
       ""},
      {"-HKEY_CURRENT_USER\\Software\\Empty",
       {},
       "DeleteRegKey HKEY_CURRENT_USER \"Software\\Empty\"\n",
       ""},
      {"hkey_current_user\\A\\\\B\\\\\\C\\\\",
       {},
       testing::NewKey("HKEY_CURRENT_USER", "A\\B\\C"),
       ""},
      {"HKEY_CURRENT_USER\\Soft\"ware\\$x ",
       {},
       testing::NewKey("HKEY_CURRENT_USER", "Soft$\\\"ware\\$$x "),
       ""},
      {"HKEY_CURRENT_USER",
       {"\"a\"=\"b\""},
       "",
       "Warning:\r\n\tKey without a path below its root skipped: [HKEY_CURRENT_USER]\r\n"},
      {"HKEY_CURRENT_USER\\",
       {},
       "",
       "Warning:\r\n\tKey without a path below its root skipped: [HKEY_CURRENT_USER\\]\r\n"},
      {"-HKEY_CURRENT_USER\\",
       {},
       "",
       "Warning:\r\n\tDeletion of a whole root skipped: [-HKEY_CURRENT_USER\\]\r\n"},
      {"HKEY_CURRENT_USER\\\\Software",
       {"\"a\"=\"b\""},
       "",
       "Warning:\r\n\tKey whose path begins with a backslash skipped: "
       "[HKEY_CURRENT_USER\\\\Software]\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Converted converted = ConvertSection(c.name, c.lines);
    EXPECT_EQ(converted.script, Crlf(c.script));
    EXPECT_EQ(converted.messages, c.messages);
  }
}

// Roots are the editor's long names only: any other text before the first
// backslash, whatever it holds, names no key and never reaches the script.
TEST(RegEntryConverterTest, KeysWithAnInvalidRootAreNamedAndSkipped) {
  const char* const names[] = {
      "",
      "HKCU\\Software",
      "NOT_A_ROOT_1\\x",
      "HKEY_PERFORMANCE_DATA\\x",
      "\\Software",
      "-\\Software",
      "-x",
      "- HKEY_CURRENT_USER\\x",
      "HKCU \"x\" \"y\" \"z\" Exec calc\\a",
      "HKEY_CURRENT_USER \\x",
      "HK$0\\x",
  };
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const Converted converted = ConvertSection(name, {"\"a\"=\"b\""});
    EXPECT_EQ(converted.script, "");
    EXPECT_EQ(converted.messages,
              Crlf("Warning:\n\tKey with an invalid root skipped: [" + std::string(name) +
                   "] (the registry editor takes the roots by their long names, such as "
                   "HKEY_CURRENT_USER)\n"));
  }
}

}  // namespace
}  // namespace kalvoren
