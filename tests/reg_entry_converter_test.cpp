#include "regfile/reg_entry_converter.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "test_support.h"

namespace kalvoren {
namespace {

using testing::CapturedStreams;
using testing::Crlf;

struct Converted {
  std::string script;
  std::string messages;
};

// One section with its entry lines, with the dollar signs left to the escape
// (as for UTF-16 text).
Converted ConvertSection(std::string_view name, const std::vector<std::string>& lines,
                         const TextRules& rules = {}) {
  CapturedStreams streams;
  RunContext run{streams.messages, rules};
  RegEntryConverter converter(run, streams.script, RegTextForm::Plain);
  converter.BeginSection(name);
  for (const std::string& line : lines) converter.Entry(line);
  converter.EndSection();
  return {streams.Script(), streams.Messages()};
}

// One entry line and the command it gives in the section
// HKEY_CURRENT_USER\K ("" when nothing is written).
struct EntryCase {
  const char* line;
  const char* expected;
};

void CheckEntries(std::span<const EntryCase> cases, const TextRules& rules = {}) {
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ConvertSection("HKEY_CURRENT_USER\\K", {c.line}, rules).script, Crlf(c.expected));
  }
}

TEST(RegEntryConverterTest, Dwords) {
  const EntryCase cases[] = {
      {"\"Count\"=dword:0000001f", "WriteRegDWORD HKEY_CURRENT_USER \"K\" \"Count\" 0x1f\n"},
      {"\"Max\"=dword:FFFFFFFF", "WriteRegDWORD HKEY_CURRENT_USER \"K\" \"Max\" 0xffffffff\n"},
      {"\"Zero\"=dword:00000000", "WriteRegDWORD HKEY_CURRENT_USER \"K\" \"Zero\" 0x0\n"},
      {"\"Low\"=dword:100000001", "WriteRegDWORD HKEY_CURRENT_USER \"K\" \"Low\" 0x1\n"},
      {"\"Long\"=dword:0000000000000000123456789abcdef0",
       "WriteRegDWORD HKEY_CURRENT_USER \"K\" \"Long\" 0x9abcdef0\n"},
      {"\"Sixteen\"=dword:fedcba9876543210",
       "WriteRegDWORD HKEY_CURRENT_USER \"K\" \"Sixteen\" 0x76543210\n"},
      {"\"Seventeen\"=dword:1fedcba9876543210", ""},
      {"\"Bad\"=dword:", ""},
      {"\"Bad\"=dword:12 x", ""},
      {"\"Bad\"=dword:-1", ""},
      {"\"Bad\"=dword:0x1", ""},
      {"\"Bad\"=dword:1dword:2", ""},
      {"\"Big\"=DWORD:00000001",
       "WriteRegStr HKEY_CURRENT_USER \"K\" \"Big\" \"DWORD:00000001\"\n"},
  };
  CheckEntries(cases);
}

TEST(RegEntryConverterTest, BinaryData) {
  const EntryCase cases[] = {
      {"\"Data\"=hex:01,02,03,\n  04,05",
       "WriteRegBin HKEY_CURRENT_USER \"K\" \"Data\" 0102030405\n"},
      {"\"Exp\"=hex(2):25,00,41,00,00,00",
       "WriteRegBin HKEY_CURRENT_USER \"K\" \"Exp\" 250041000000\n"},
      {"\"Multi\"=hex(7):61,00,00,00,00,00",
       "WriteRegBin HKEY_CURRENT_USER \"K\" \"Multi\" 610000000000\n"},
      {"\"Case\"=hex:AB,cd", "WriteRegBin HKEY_CURRENT_USER \"K\" \"Case\" ABcd\n"},
      {"\"Empty\"=hex:", "WriteRegBin HKEY_CURRENT_USER \"K\" \"Empty\" \"\"\n"},
      {"\"Typed\"=hex(0):", "WriteRegBin HKEY_CURRENT_USER \"K\" \"Typed\" \"\"\n"},
      {"\"NoColon\"=hex(2)", ""},
      {"\"Backslash\"=hex:01,\\", ""},
      {"\"Quote\"=hex:01,\"02\"", ""},
      {"\"Dollar\"=hex:01,$0", ""},
      {"\"Letter\"=hex:0g", ""},
      {"\"Upper\"=HEX:01", "WriteRegStr HKEY_CURRENT_USER \"K\" \"Upper\" \"HEX:01\"\n"},
  };
  CheckEntries(cases);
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
      {"xyz", "WriteRegStr HKEY_CURRENT_USER \"K\" \"\" \"\"\n"},
      {"\"@\"=\"quoted at\"", "WriteRegStr HKEY_CURRENT_USER \"K\" \"@\" \"quoted at\"\n"},
      {"\"s\"=\"\"", "WriteRegStr HKEY_CURRENT_USER \"K\" \"s\" \"\"\n"},
      {"\"joined\"=\"a\n b\"", "WriteRegStr HKEY_CURRENT_USER \"K\" \"joined\" \"a$\\n b\"\n"},
      {"\"v\"=-", "DeleteRegValue HKEY_CURRENT_USER \"K\" \"v\"\n"},
      {"@=-", "DeleteRegValue HKEY_CURRENT_USER \"K\" \"\"\n"},
      {"\"v\"=\"-\"", "WriteRegStr HKEY_CURRENT_USER \"K\" \"v\" \"-\"\n"},
  };
  CheckEntries(cases, folders);
}

// A quoted name ends at its first unescaped quote, so "=" signs inside it
// stay in the name; without an "=" after that quote, the first "=" splits.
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
      {R"("a=b" "c")", R"(WriteRegStr HKEY_CURRENT_USER "K" "$\"a" "b$\" $\"c$\"")"
                       "\n"},
      {R"("open=x)", R"(WriteRegStr HKEY_CURRENT_USER "K" "$\"open" "x")"
                     "\n"},
      {R"("a\")", R"(WriteRegStr HKEY_CURRENT_USER "K" "" "")"
                  "\n"},
      {R"(x=y=z)", R"(WriteRegStr HKEY_CURRENT_USER "K" "x" "y=z")"
                   "\n"},
      {R"(@="x=y")", R"(WriteRegStr HKEY_CURRENT_USER "K" "" "x=y")"
                     "\n"},
  };
  CheckEntries(cases);
}

TEST(RegEntryConverterTest, EachEntryUsesItsOwnValue) {
  EXPECT_EQ(
      ConvertSection("HKEY_CURRENT_USER\\K", {"\"dup\"=\"1\"", "\"DUP\"=\"2\"", "=x", "y"}).script,
      Crlf("WriteRegStr HKEY_CURRENT_USER \"K\" \"dup\" \"1\"\n"
           "WriteRegStr HKEY_CURRENT_USER \"K\" \"DUP\" \"2\"\n"
           "WriteRegStr HKEY_CURRENT_USER \"K\" \"\" \"x\"\n"
           "WriteRegStr HKEY_CURRENT_USER \"K\" \"\" \"\"\n"));
}

TEST(RegEntryConverterTest, Sections) {
  const struct {
    const char* name;
    std::vector<std::string> lines;
    const char* script;
    const char* messages;
  } cases[] = {
      {"-HKEY_CURRENT_USER\\Software\\Old",
       {"\"a\"=\"b\""},
       "DeleteRegKey HKEY_CURRENT_USER \"Software\\Old\"\n",
       ""},
      {"HKEY_CURRENT_USER\\Software\\Empty",
       {},
       "WriteRegStr HKEY_CURRENT_USER \"Software\\Empty\" \"\" \"\"\n",
       ""},
      {"-HKEY_CURRENT_USER\\Software\\Empty",
       {},
       "DeleteRegKey HKEY_CURRENT_USER \"Software\\Empty\"\n",
       ""},
      {"HKEY_CURRENT_USER", {"\"a\"=\"b\""}, "", ""},
      {"-HKEY_CURRENT_USER", {}, "", ""},
      {"", {}, "", ""},
      {"HKCU\\Soft\"ware\\$x", {}, "WriteRegStr HKCU \"Soft$\\\"ware\\$$x\" \"\" \"\"\n", ""},
      {"HKEY_CURRENT_USER\\", {}, "WriteRegStr HKEY_CURRENT_USER \"\" \"\" \"\"\n", ""},
      {"NOT_A_ROOT_1\\x", {}, "WriteRegStr NOT_A_ROOT_1 \"x\" \"\" \"\"\n", ""},
      {"\\Software", {"\"a\"=\"b\""}, "", "Warning:\r\n\tKey with an invalid root skipped\r\n"},
      {"-\\Software", {}, "", "Warning:\r\n\tKey with an invalid root skipped\r\n"},
      {"HKCU \"x\" \"y\" \"z\"\nExec calc\\a",
       {"\"a\"=\"b\""},
       "",
       "Warning:\r\n\tKey with an invalid root skipped\r\n"},
      {"HKEY_CURRENT_USER \\x", {}, "", "Warning:\r\n\tKey with an invalid root skipped\r\n"},
      {"HK$0\\x", {}, "", "Warning:\r\n\tKey with an invalid root skipped\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Converted converted = ConvertSection(c.name, c.lines);
    EXPECT_EQ(converted.script, Crlf(c.script));
    EXPECT_EQ(converted.messages, c.messages);
  }
}

}  // namespace
}  // namespace kalvoren
