/*
 * Feeds registry script text through a LineCutter into a RegLineReader and compares what comes
 * out, written as plain strings, with literal lists. The cutter passes lines to the reader, the
 * reader calls a Recorder for keys and values, and the lines it gives up on are noted in a
 * SkippedLines, whose warnings are compared too. The cutter has to be finished before the reader,
 * since it may still hold the last line. SkippedLines and ReadHexLine are also called directly,
 * and the double-byte test runs only where the active code page suits it.
 */
#include "regfile/reading/reg_line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text.h"
#include "regfile/reading/hex_list.h"
#include "regfile/reading/line_cutter.h"
#include "regfile/reading/skipped_lines.h"

namespace kalvoren {
namespace {

using Events = std::vector<std::string>;

// Each key as "[ROOT\path]", each value as `name = kind data`, "end" after
// a key's values, "-[ROOT\path]" for a deletion and "refused [name]" for a
// key line the script cannot follow; " (lost)" after what lost a character.
struct Recorder : RegEntrySink {
  Events events;
  // The root appears in RegRootName's spelling and the path just as the reader passed it, so
  // [hkey_local_machine\A\\B\] shows as HKEY_LOCAL_MACHINE\A\B only if the reader itself dropped
  // the extra backslashes.
  static std::string Key(const RegKey& key) {
    return std::string(RegRootName(key.root)) + "\\" + std::string(key.path);
  }
  static std::string Lost(LineLoss loss) { return loss == LineLoss::Lost ? " (lost)" : ""; }
  void BeginKey(const RegKey& key, LineLoss loss) override {
    std::string event(1, '[');
    event += Key(key);
    events.push_back(event + "]" + Lost(loss));
  }
  void Value(const RegValue& value, LineLoss loss) override {
    // An empty name is written "@", so @="c" and ""="d" give the same form of event. Other names
    // use quoted_name, which keeps the quotes and escapes of the script.
    std::string event = value.name.empty() ? "@" : std::string(value.quoted_name);
    // The number field means two things here: the data of a DWORD, and the type of a hex value. So
    // dword:0000001f is recorded in decimal as 31, while plain hex: shows as hex(3) and hex(7): as
    // hex(7).
    switch (value.kind) {
      case RegValueKind::Delete: event += " = delete"; break;
      // The text still holds its escapes: a\"b in the script is expected as a\"b in the event, not
      // as a"b.
      case RegValueKind::String: event += " = string " + std::string(value.text); break;
      case RegValueKind::Dword: event += " = dword " + std::to_string(value.number); break;
      case RegValueKind::Hex:
        // The items carry a comma after the last one as well, so hex:01,02 is expected as 01,02,
        // in the event.
        event += " = hex(" + std::to_string(value.number) + ") " + std::string(value.text);
        break;
    }
    events.push_back(event + Lost(loss));
  }
  // The call names no key, so only its place in the list tells which key ended. Deleted and
  // refused keys get no "end".
  void EndKey() override { events.emplace_back("end"); }
  void DeleteKey(const RegKey& key, LineLoss loss) override {
    std::string event = "-[";
    event += Key(key);
    events.push_back(event + "]" + Lost(loss));
  }
  // The reason for the refusal is left out of the event, so these tests fix which keys are refused
  // but not why.
  void RefuseKey(std::string_view name, KeyRefusal) override {
    events.push_back("refused [" + std::string(name) + "]");
  }
};

struct Read {
  Events events;
  std::vector<std::string> warnings;
};

// The whole text goes in as one piece and without offsets of lost characters; a test about losses
// has to drive the cutter itself.
Read ReadLines(std::string_view text, TextEncoding encoding = TextEncoding::Ansi) {
  Recorder recorder;
  SkippedLines skipped;
  RegLineReader reader(recorder, encoding, skipped);
  LineCutter lines(reader);
  lines.Feed(text);
  // Hands on a last line that has no break after it. Only then may the reader finish, which
  // delivers a hex list still waiting for more lines and ends the open key; the other way round,
  // that last line would reach a reader already finished.
  lines.Finish();
  reader.Finish();
  return {recorder.events, skipped.Warnings(encoding)};
}

// A line that cannot be read shows only as a gap in the events. In the case about quotes, "a"="one
// has no closing quote and "b"="c\" ends in an escaped one, so both vanish, yet the key line
// between them still opens its key.
TEST(RegLineReaderTest, ReadsKeysAndValuesLineByLine) {
  const struct {
    const char* what;
    std::string text;
    Events expected;
  } cases[] = {
      {"the header and lines before the first key are passed over",
       "Windows Registry Editor Version 5.00\n\n\"a\"=\"b\"\n[HKEY_CURRENT_USER\\x]\n\"c\"=\"d\"\n",
       {"[HKEY_CURRENT_USER\\x]", "\"c\" = string d", "end"}},
      {"blank and comment lines name nothing; blanks before a line pass",
       "[HKEY_CURRENT_USER\\x]\n   \n; c\n  ;\"a\"=\"b\"\n\t\"e\"=\"f\" \n",
       {"[HKEY_CURRENT_USER\\x]", "\"e\" = string f", "end"}},
      {"blanks go around the = after a name, and at the end of the data",
       "[HKEY_CURRENT_USER\\x]\n\"a\" = \"b\"\n@\t=\t\"c\"\t\n\"d\"=  dword:1  \n",
       {"[HKEY_CURRENT_USER\\x]", "\"a\" = string b", "@ = string c", "\"d\" = dword 1", "end"}},
      {"a quoted name ends at its first unescaped quote and may hold = signs",
       R"([HKEY_CURRENT_USER\x]
"a=b"="c"
"a\"=" = "c"
"a\\"="b"
""="d"
)",
       {"[HKEY_CURRENT_USER\\x]", "\"a=b\" = string c", "\"a\\\"=\" = string c",
        "\"a\\\\\" = string b", "@ = string d", "end"}},
      {"the data's forms",
       R"([HKEY_CURRENT_USER\x]
"s"="a\"b" ; note
"n"=dword:0000001f
"h"=hex:01,02
"t"=hex(7):61,00,00,00
"d"=-
)",
       {"[HKEY_CURRENT_USER\\x]", "\"s\" = string a\\\"b", "\"n\" = dword 31",
        "\"h\" = hex(3) 01,02,", "\"t\" = hex(7) 61,00,00,00,", "\"d\" = delete", "end"}},
      {"a key line: what follows its last ] counts for nothing, its blanks stay",
       "[HKEY_CURRENT_USER\\a ]\n  [HKEY_CURRENT_USER\\b] ; c]\n[HKEY_CURRENT_USER\\c]x\n",
       {"[HKEY_CURRENT_USER\\a ]", "end", "[HKEY_CURRENT_USER\\b] ; c]", "end",
        "[HKEY_CURRENT_USER\\c]", "end"}},
      {"a [ line that is no key line leaves the key before open",
       "[HKEY_CURRENT_USER\\x]\n[ HKEY_CURRENT_USER\\y]\n[HKEY_CURRENT_USER\\z\n\"a\"=\"b\"\n",
       {"[HKEY_CURRENT_USER\\x]", "\"a\" = string b", "end"}},
      {"roots in any case; paths as the editor opens them",
       "[hkey_local_machine\\A\\\\B\\]\n[-Hkey_Users\\.DEFAULT\\\\C]\n",
       {"[HKEY_LOCAL_MACHINE\\A\\B]", "end", "-[HKEY_USERS\\.DEFAULT\\C]"}},
      {"values after a deletion or a refused key go nowhere",
       "[-HKEY_CURRENT_USER\\x]\n\"a\"=\"b\"\n[HKCU\\y]\n\"c\"=\"d\"\n[HKEY_CURRENT_USER]\n\"e\"="
       "\"f\"\n",
       {"-[HKEY_CURRENT_USER\\x]", "refused [HKCU\\y]", "refused [HKEY_CURRENT_USER]"}},
      {"a key that occurs twice is two keys",
       "[HKEY_CURRENT_USER\\K]\n\"a\"=\"1\"\n[HKEY_CURRENT_USER\\k]\n\"b\"=\"2\"\n",
       {"[HKEY_CURRENT_USER\\K]", "\"a\" = string 1", "end", "[HKEY_CURRENT_USER\\k]",
        "\"b\" = string 2", "end"}},
      {"a quote never carries into the next line",
       "[HKEY_CURRENT_USER\\x]\n\"a\"=\"one\n[HKEY_CURRENT_USER\\y]\n\"b\"=\"c\\\"\n\"d\"=\"e\"\n",
       {"[HKEY_CURRENT_USER\\x]", "end", "[HKEY_CURRENT_USER\\y]", "\"d\" = string e", "end"}},
      {"no lines", "", {}},
  };
  // Only the events are compared; what is reported about dropped lines is checked in the test that
  // counts them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadLines(c.text).events, c.expected);
  }
}

TEST(RegLineReaderTest, OnlyAHexListContinuesInTheNextLines) {
  const struct {
    const char* what;
    std::string text;
    Events expected;
  } cases[] = {
      {"a backslash after a comma continues the list; blanks lead the next line",
       "[HKEY_CURRENT_USER\\x]\n\"D\"=hex:01,\\\n  02,\\  \n\t03\n",
       {"[HKEY_CURRENT_USER\\x]", "\"D\" = hex(3) 01,02,03,", "end"}},
      {"blank and comment lines between a list's lines are passed over",
       "[HKEY_CURRENT_USER\\x]\n\"D\"=hex:01,\\ ; c\n\n; c\r\r\n  02\n",
       {"[HKEY_CURRENT_USER\\x]", "\"D\" = hex(3) 01,02,", "end"}},
      {"a line that begins with no hex digit breaks the list and goes with it",
       "[HKEY_CURRENT_USER\\x]\n\"D\"=hex:01,\\\n\"a\"=\"b\"\n\"c\"=\"d\"\n",
       {"[HKEY_CURRENT_USER\\x]", "\"c\" = string d", "end"}},
      {"a key line that breaks a list is part of it",
       "[HKEY_CURRENT_USER\\x]\n\"D\"=hex:01,\\\n[HKEY_CURRENT_USER\\y]\n\"a\"=\"b\"\n",
       {"[HKEY_CURRENT_USER\\x]", "\"a\" = string b", "end"}},
      {"a line of digits after a list's last line is no part of it",
       "[HKEY_CURRENT_USER\\x]\n\"D\"=hex:01\n02\n",
       {"[HKEY_CURRENT_USER\\x]", "\"D\" = hex(3) 01,", "end"}},
      {"a continuation line that is no hex data takes the value with it",
       "[HKEY_CURRENT_USER\\x]\n\"D\"=hex:01,\\\nab=\"x\"\n\"c\"=\"d\"\n",
       {"[HKEY_CURRENT_USER\\x]", "\"c\" = string d", "end"}},
      {"at the end of the text a list ends with what it holds",
       "[HKEY_CURRENT_USER\\x]\n\"D\"=hex:01,\\\n",
       {"[HKEY_CURRENT_USER\\x]", "\"D\" = hex(3) 01,", "end"}},
      {"no other data continues",
       "[HKEY_CURRENT_USER\\x]\n\"s\"=\"a\"\\\n\"n\"=dword:1\\\n02\n",
       {"[HKEY_CURRENT_USER\\x]", "end"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadLines(c.text).events, c.expected);
  }
}

// Two lines fall into each kind. "# note" and "word" have no "="; the junk after "x" and the
// unquoted name in x=y are malformed; the lists of "h" and "g" are each broken by a "w" line,
// which is not counted on its own. Lines before the first key or after a deletion are not counted
// at all.
TEST(RegLineReaderTest, CountsTheSkippedLinesOfEachKind) {
  const std::string text =
      "REGEDIT4\n"
      "stray before the first key\n"
      "[HKEY_CURRENT_USER\\x]\n"
      "# note\n"
      "\"v\"=\"x\" junk\n"
      "x=y\n"
      "\"h\"=hex:01,\\\n"
      "\"w\"=\"y\"\n"
      "word\n"
      "\"g\"=hex:01,\\\n"
      "\"w\"=\"y\"\n"
      "[-HKEY_CURRENT_USER\\y]\n"
      "after a deletion\n";
  EXPECT_EQ(ReadLines(text).warnings,
            (std::vector<std::string>{
                "2 lines without \"=\" were skipped, the first: \"# note\"",
                "2 malformed value lines were skipped, the first: \"\"v\"=\"x\" junk\"",
                "2 hex values were skipped with the lines that broke their continuation, the "
                "first: \"\"h\"=hex:01,\\\""}));
}

// The line skipped first of all, whatever its kind, is the one a diff
// names; a later piece's first counts only when the earlier ones had none.
TEST(RegLineReaderTest, TheFirstSkippedLineOfAllKindsIsKept) {
  SkippedLines skipped;
  EXPECT_FALSE(skipped.Any());
  EXPECT_EQ(skipped.FirstOfAll(TextEncoding::Ansi), "");
  SkippedLines later;
  later.Note(SkipKind::NoEquals, "word");
  // The receiver is still empty, so it takes over the first line of the appended one.
  skipped.Append(later);
  EXPECT_EQ(skipped.FirstOfAll(TextEncoding::Ansi), "a line without \"=\": \"word\"");
  SkippedLines first;
  // The broken list is noted before the stray line, so the answer follows the order of noting. The
  // "word" appended below comes after both and changes nothing.
  first.Note(SkipKind::BrokenList, "\"h\"=hex:01,\\");
  first.Note(SkipKind::NoEquals, "stray");
  first.Append(later);
  EXPECT_TRUE(first.Any());
  EXPECT_EQ(first.FirstOfAll(TextEncoding::Ansi),
            "a hex value whose continuation the next line broke: \"\"h\"=hex:01,\\\"");
}

// A key or value that lost a character to the code page says so; a value
// whose list goes on counts the losses of every line it takes.
TEST(RegLineReaderTest, TellsWhatLostACharacter) {
  // Each "?" stands for a character lost.
  const std::string text =
      "[HKEY_CURRENT_USER\\x?]\n\"a?\"=\"b\"\n\"c\"=hex:01,\\\n 02\n\"d\"=hex:01,\\\n "
      "?\n\"e\"=\"f\"\n";
  std::vector<std::size_t> lost;
  // The offsets count from the start of the piece fed, and they rise as the search moves on. As
  // the text is fed whole, positions in it serve directly.
  for (std::size_t at = text.find('?'); at != std::string::npos; at = text.find('?', at + 1)) {
    lost.push_back(at);
  }
  Recorder recorder;
  SkippedLines skipped;
  RegLineReader reader(recorder, TextEncoding::Ansi, skipped);
  LineCutter lines(reader);
  lines.Feed(text, lost);
  lines.Finish();
  reader.Finish();
  // "d" has no event: its next line begins with "?", which is no hex digit, so the list breaks and
  // the loss goes with it. "c" takes two lines without a loss and stays unmarked.
  EXPECT_EQ(recorder.events, (Events{"[HKEY_CURRENT_USER\\x?] (lost)", "\"a?\" = string b (lost)",
                                     "\"c\" = hex(3) 01,02,", "\"e\" = string f", "end"}));
}

// The items of one line of a hex list, read as the C library reads numbers
// in base 16, written back two digits and a comma each.
TEST(HexListTest, ReadsItemsAsTheEditorDoes) {
  // Two plain digits keep their case, as in aB, while other forms are rewritten: 1 becomes 01 and
  // 0x1F becomes 1f. An item must fit a byte, so 100, which is 256, is invalid; -0 passes but -1
  // does not. White space may lead a number but not stand before a comma, and a backslash needs a
  // comma before it unless it stands alone.
  const struct {
    std::string text;
    HexLineEnd end;
    std::string items;
  } cases[] = {
      {"", HexLineEnd::Complete, ""},
      {"01,02,03", HexLineEnd::Complete, "01,02,03,"},
      {"01,02,", HexLineEnd::Complete, "01,02,"},
      {"aB,cD", HexLineEnd::Complete, "aB,cD,"},
      {"1,f", HexLineEnd::Complete, "01,0f,"},
      {"001,0x1F,0X2,+3,-0", HexLineEnd::Complete, "01,1f,02,03,00,"},
      {" 1,\t2,\v3,\f4", HexLineEnd::Complete, "01,02,03,04,"},
      {"01,02 ; note", HexLineEnd::Complete, "01,02,"},
      {"01;note", HexLineEnd::Complete, "01,"},
      {"01,\\", HexLineEnd::Continues, "01,"},
      {"01, \\ ; note", HexLineEnd::Continues, "01,"},
      {"\\", HexLineEnd::Continues, ""},
      {"01,;", HexLineEnd::Complete, "01,"},
      {"01,02\\", HexLineEnd::Invalid, ""},
      {"01,\\ x", HexLineEnd::Invalid, ""},
      {"01 ,02", HexLineEnd::Invalid, ""},
      {"01,,02", HexLineEnd::Invalid, ""},
      {"100", HexLineEnd::Invalid, ""},
      {"-1", HexLineEnd::Invalid, ""},
      {"0x", HexLineEnd::Invalid, ""},
      {"1 2", HexLineEnd::Invalid, ""},
      {"01,02 x", HexLineEnd::Invalid, ""},
      {"ffffffffffffffff", HexLineEnd::Invalid, ""},
      {"01,02, ", HexLineEnd::Invalid, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string items;
    EXPECT_EQ(ReadHexLine(c.text, TextEncoding::Ansi, items), c.end);
    // After an invalid line the contents of items are left unchecked, so the empty strings in
    // those rows are no promise that nothing was written.
    if (c.end != HexLineEnd::Invalid) {
      EXPECT_EQ(items, c.items);
    }
  }
}

// The editor reads a line as wide characters: white space before a number
// is Unicode's, and decimal digits of other scripts count, as do the
// full-width hex digits where a DWORD's digits are counted.
TEST(HexListTest, ReadsCharactersBeyondAsciiInUtf8Text) {
  // Some literals are split after an escape because a \x escape takes every hex digit that follows
  // it; "\xA0" and "02" in one literal would be read as a single number. The same two full-width
  // digits give the byte 12 in a hex list and 18 as a DWORD, since both are read in base 16.
  const struct {
    std::string line;
    Events expected;
  } cases[] = {
      {"\"h\"=hex:01,\xC2\xA0"
       "02",
       {"\"h\" = hex(3) 01,02,"}},
      {"\"h\"=hex:\xE3\x80\x80"
       "01",
       {"\"h\" = hex(3) 01,"}},
      {"\"h\"=hex:\xEF\xBC\x91\xEF\xBC\x92", {"\"h\" = hex(3) 12,"}},
      {"\"h\"=hex:\xD9\xA1", {"\"h\" = hex(3) 01,"}},
      {"\"h\"=hex:\xEF\xBC\xA1", {}},
      {"\"d\"=dword:\xEF\xBC\x91\xEF\xBC\x92", {"\"d\" = dword 18"}},
      {"\"d\"=dword:\xD9\xA1", {}},
      {"\"t\"=hex(\xD9\xA7):61,00,00,00", {"\"t\" = hex(7) 61,00,00,00,"}},
      {"\xC2\xA0\"a\"=\"b\"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Each line stands alone under one key, so a row that expects nothing still has to give the
    // key and its end.
    Events expected{"[HKEY_CURRENT_USER\\x]"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    expected.emplace_back("end");
    EXPECT_EQ(ReadLines("[HKEY_CURRENT_USER\\x]\n" + c.line + "\n", TextEncoding::Utf8).events,
              expected);
  }
}

// In Shift-JIS 0x95 0x5C is one character whose second byte is a backslash,
// and 0x83 0x5D one whose second byte is "]": neither escapes a quote, ends
// a key line or parts a key's path. The Windows build runs these cases once
// more with that code page active.
TEST(DoubleByteCodePageTest, LinesAreReadByCharacters) {
  // Lead bytes depend on the active code page, which ReadLines' default encoding relies on.
  // Without this check 0x5C would count as a backslash of its own and the expected events would
  // not hold.
  if (!IsAnsiLeadByte(0x95)) GTEST_SKIP() << "the active code page is not Shift-JIS";
  // Each pair stands where a reading by bytes would go wrong: 0x5C at the end of a path, where a
  // backslash would be dropped, and right before a closing quote, which it would escape.
  EXPECT_EQ(ReadLines("[HKEY_CURRENT_USER\\a\x95\x5C]\n\"\x95\x5C\"=\"\x83\x5D\"\n"
                      "[HKEY_CURRENT_USER\\b\x83\x5D]\n")
                .events,
            (Events{"[HKEY_CURRENT_USER\\a\x95\x5C]", "\"\x95\x5C\" = string \x83\x5D", "end",
                    "[HKEY_CURRENT_USER\\b\x83\x5D]", "end"}));
}

}  // namespace
}  // namespace kalvoren
