#include "script/text_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/text.h"
#include "support/string_replace.h"

namespace kalvoren {
namespace {

using testing::ReplaceAll;
using testing::ReplaceAllIgnoreCase;

// The folders of a machine with an older Windows layout.
TextRules MachineRules() {
  TextRules rules;
  auto& entries = rules.folders.entries;
  entries[FolderTable::kCommonFiles].path = R"(C:\Program Files\Common Files\)";
  entries[FolderTable::kProgramFiles].path = R"(C:\Program Files\)";
  entries[FolderTable::kSystem].path = R"(C:\WINDOWS\system32\)";
  entries[FolderTable::kWindows].path = R"(C:\WINDOWS\)";
  return rules;
}

struct EscapeCase {
  std::string text;
  std::string expected;
};

// Folder substitution, seen through the live registry's escape.
TEST(FolderSubstitutionTest, EscapesQuotesThenSubstitutesFoldersInTableOrder) {
  const TextRules rules = MachineRules();
  const EscapeCase cases[] = {
      {"", ""},
      {R"(C:\WINDOWS)", R"(C:\WINDOWS)"},  // the path needs its backslash
      {R"(C:\WINDOWS\notepad.exe)", R"($WINDIR\notepad.exe)"},
      {R"(C:\WINDOWS\system32)", R"($WINDIR\system32)"},
      {R"(C:\Program Files\Common Files\x.dll)", R"($COMMONFILES\x.dll)"},
      {R"(C:\Program Files\App\a.exe)", R"($PROGRAMFILES\App\a.exe)"},
      {R"(C:\WINDOWS\system32\x.dll)", R"($SYSDIR\x.dll)"},
      {R"(c:\windows\Fonts)", R"($WINDIR\Fonts)"},
      {R"(C:\WINDOWS\a;C:\WINDOWS\b)", R"($WINDIR\a;$WINDIR\b)"},
      {R"(x C:\WINDOWS\system32\a;c:\program files\b)", R"(x $SYSDIR\a;$PROGRAMFILES\b)"},
      // A folder later in the table may stand first in the text.
      {R"(C:\WINDOWS\a;C:\WINDOWS\system32\b)", R"($WINDIR\a;$SYSDIR\b)"},
      {R"(C:\Program Files\b;C:\Program Files\Common Files\a)",
       R"($PROGRAMFILES\b;$COMMONFILES\a)"},
      {R"(c:\windows\SYSTEM32\x)", R"($SYSDIR\x)"},
      {R"(C:\Users\Public\Documents\x)", R"(C:\Users\Public\Documents\x)"},
      {R"(D:\WINDOWS\x)", R"(D:\WINDOWS\x)"},
      {R"(say "C:\WINDOWS\x")", R"(say $\"$WINDIR\x$\")"},
      {R"($ and \n)", R"($$ and \n)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EscapeRegistryText(c.text, rules), c.expected);
  }
}

TEST(FolderSubstitutionTest, SuppressFoldersEscapesQuotesOnly) {
  TextRules rules = MachineRules();
  rules.SuppressFolders = true;
  EXPECT_EQ(EscapeRegistryText(R"(say "C:\WINDOWS\x")", rules), R"(say $\"C:\WINDOWS\x$\")");
  EXPECT_EQ(EscapeRegistryText(R"(C:\WINDOWS\x $)", rules), R"(C:\WINDOWS\x $$)");
  EXPECT_EQ(EscapeRegText(R"(C:\\WINDOWS\\x)", rules), R"(C:\WINDOWS\x)");
}

TEST(FolderSubstitutionTest, AnEmptyPathTakesNoPart) {
  TextRules rules;  // paths empty, as before discovery
  EXPECT_EQ(EscapeRegistryText(R"(C:\WINDOWS\x)", rules), R"(C:\WINDOWS\x)");
  rules.folders.entries[FolderTable::kWindows].path = R"(C:\WINDOWS\)";
  EXPECT_EQ(EscapeRegistryText(R"(C:\Program Files\x;C:\WINDOWS\x)", rules),
            R"(C:\Program Files\x;$WINDIR\x)");
}

TEST(EscapeRegistryTextTest, EscapesDollarsControlsAndQuotesThenFolders) {
  TextRules rules;
  rules.folders.entries[FolderTable::kProgramFiles].path = R"(C:\Program Files\)";
  const EscapeCase cases[] = {
      {"", ""},
      {"C:\\Program Files\\App \"x\" $1\r\nnext", R"($PROGRAMFILES\App $\"x$\" $$1$\r$\nnext)"},
      {"a\nb", R"(a$\nb)"},
      // dollar, backslash, n: the backslash must not make "$\n" of the second "$"
      {R"(a$\nb)", R"(a$$${U+005C}nb)"},
      {R"(a$\rb$\tc)", R"(a$$${U+005C}rb$$${U+005C}tc)"},
      {R"($$\n)", R"($$$$${U+005C}n)"},
      {"$\n", R"($$$\n)"},  // a dollar, then a line feed
      // makensis would expand "${NSISDIR}" as its own symbol even after "$$".
      {"${NSISDIR}", R"($$${U+007B}NSISDIR})"},
      {"a{b}$", R"(a{b}$$)"},
      {R"($\x $\)", R"($$\x $$\)"},
      {"a\tb", R"(a$\tb)"},
      // makensis reading UTF-8 would end the line at either
      {"a\vb\fc", "a${U+000B}b${U+000C}c"},
      {R"(a\\b\")", R"(a\\b\$\")"},  // backslashes are not REG escapes here
      {"$$", "$$$$"},
      {"plain", "plain"},
      // The walk tests eight bytes, then four, then one at a time.
      {"abcdefg\"", "abcdefg$\\\""},
      {"abcdefgh\"", "abcdefgh$\\\""},
      {"ab\"defghijklmnop", "ab$\\\"defghijklmnop"},
      {"abcdefghijk\tl", "abcdefghijk$\\tl"},
      {"abcdefghijkl\n", "abcdefghijkl$\\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EscapeRegistryText(c.text, rules), c.expected);
  }
}

TEST(EscapeRegTextTest, UndoesRegEscapesAndEscapesForNsis) {
  TextRules rules;
  rules.folders.entries[FolderTable::kProgramFiles].path = R"(C:\Program Files\)";
  const EscapeCase cases[] = {
      {"", ""},
      {R"(C:\\Program Files\\App)", R"($PROGRAMFILES\App)"},
      {R"(a\\\b)", R"(a\b)"},    // a backslash, then "b" alone
      {R"(a\\\\b)", R"(a\\b)"},  // four give two
      {R"(a\\\\\b)", R"(a\\b)"},
      {R"(a\)", "a"},                    // a last lone backslash stands for nothing
      {R"(a\nb\rc)", R"(a$\nb$\rc)"},    // a line feed and a carriage return
      {R"(a\qb\tc\$d)", R"(aqbtc$$d)"},  // any other character stands alone
      {R"(a\"b)", R"(a$\"b)"},           // an escaped quote is a plain quote
      {R"(x\\\"y)", R"(x\$\"y)"},        // an escaped backslash, then an escaped quote
      {R"(a"b)", R"(a$\"b)"},
      {R"(\"C:\\Program Files\\App\\app.exe\" \"%1\")",
       R"($\"$PROGRAMFILES\App\app.exe$\" $\"%1$\")"},
      {"a\rb\nc", R"(a$\rb$\nc)"},  // raw line breaks would end the command
      {"a\vb\fc", "a${U+000B}b${U+000C}c"},
      {"a\tb", "a\tb"},
      {R"(abcdefg\\h)", R"(abcdefg\h)"},  // a pair across the walk's first eight bytes
      {R"(abcdefghijk\)", "abcdefghijk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EscapeRegText(c.text, rules), c.expected);
  }
}

TEST(EscapeRegTextTest, DoublesEveryDollarAndKeepsItLiteral) {
  const EscapeCase cases[] = {
      {"$", "$$"},
      {"a$b$$", "a$$b$$$$"},
      {"a\r\nb$", R"(a$\r$\nb$$)"},
      {"$\v", "$$${U+000B}"},
      // A literal dollar, then a literal backslash and r, n or t: the backslash
      // is written as a code point, so that makensis finds no "$\n" in "$$\n".
      {R"(x$\\ny)", R"(x$$${U+005C}ny)"},
      {R"($\\r$\\t)", R"($$${U+005C}r$$${U+005C}t)"},
      // The same when the t comes after a backslash that stands for nothing.
      {R"(name$\\\t)", R"(name$$${U+005C}t)"},
      // A dollar, then a REG escape: a line feed, a carriage return, or a
      // character alone.
      {R"(x$\ny)", R"(x$$$\ny)"},
      {R"($\r$\t)", R"($$$\r$$t)"},
      {"${FOO}", R"($$${U+007B}FOO})"},
      {R"($\{FOO})", R"($$${U+007B}FOO})"},
      {R"($\\\\n)", R"($$\\n)"},  // two backslashes escape nothing
      {R"($\"n)", R"($$$\"n)"},   // an escaped quote
      {"$\r\n", R"($$$\r$\n)"},   // a dollar, then a line break
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EscapeRegText(c.text, TextRules{}), c.expected);
  }
}

TEST(EscapeKeyTextTest, EscapesWhatNsisWouldExpandButNoFolders) {
  const EscapeCase cases[] = {
      {"", ""},
      {R"(Software\$INSTDIR)", R"(Software\$$INSTDIR)"},
      {R"(Software\$0)", R"(Software\$$0)"},
      {R"(Soft"ware)", R"(Soft$\"ware)"},
      {"a\rb\nc", R"(a$\rb$\nc)"},
      {"a\vb\fc", "a${U+000B}b${U+000C}c"},
      {"a\tb", "a\tb"},
      {R"(C:\WINDOWS\x\\y)", R"(C:\WINDOWS\x\\y)"},
      {R"(K$\n$\r$\t)", R"(K$$${U+005C}n$$${U+005C}r$$${U+005C}t)"},
      {"K${X}", R"(K$$${U+007B}X})"},
      {"K$\n", R"(K$$$\n)"},
      {R"(K$\\n)", R"(K$$\\n)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EscapeKeyText(c.text, TextEncoding::Ansi), c.expected);
  }
}

// makensis refuses a code-page script that holds a byte the code page gives
// no character, so each such byte is the code point Windows widens it to; in
// UTF-8 the same bytes are parts of characters and stay. The Windows build
// runs these in its own code page, Windows-1252 under the tests.
TEST(UndefinedByteTest, EachBecomesTheCodePointOfItsCharacter) {
  const struct {
    std::string text;
    std::string ansi;  // escaped in the code page
  } cases[] = {
      {"a\x81"
       "b\x8D"
       "c\x8F"
       "d\x90"
       "e\x9D"
       "f",
       "a${U+0081}b${U+008D}c${U+008F}d${U+0090}e${U+009D}f"},
      {"caf\xE9 \x80\x9C", "caf\xE9 \x80\x9C"},  // defined bytes stay
      {"$\x81", "$$${U+0081}"},
      {"\x81\"", "${U+0081}$\\\""},
  };
  if (!IsAnsiUndefinedByte(0x81)) GTEST_SKIP() << "the active code page defines 0x81";
  TextRules ansi;
  TextRules utf8;
  utf8.text = TextEncoding::Utf8;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EscapeRegistryText(c.text, ansi), c.ansi);
    EXPECT_EQ(EscapeRegText(c.text, ansi), c.ansi);
    EXPECT_EQ(EscapeKeyText(c.text, TextEncoding::Ansi), c.ansi);
    EXPECT_FALSE(RegTextIsKept(c.text, ansi) && c.text != c.ansi);
  }
  // U+0081 in UTF-8 is C2 81: a character of the run's text.
  EXPECT_EQ(EscapeRegistryText("a\xC2\x81"
                               "b",
                               utf8),
            "a\xC2\x81"
            "b");
  EXPECT_EQ(EscapeKeyText("a\xC2\x81"
                          "b",
                          TextEncoding::Utf8),
            "a\xC2\x81"
            "b");
  EXPECT_EQ(EscapeRegistryText("a\xC2\x81"
                               "b",
                               ansi),
            "a\xC2${U+0081}b");
}

// In Shift-JIS 0x95 0x5C is one character whose second byte is a backslash;
// it must not start a REG escape or a folder path. The Windows build runs
// these cases once more with that code page active.
TEST(DoubleByteCodePageTest, EscapesSkipSecondBytes) {
  if (!IsAnsiLeadByte(0x95)) GTEST_SKIP() << "the active code page is not Shift-JIS";
  TextRules rules;
  rules.folders.entries[FolderTable::kWindows].path = "\\C:\\";
  const EscapeCase cases[] = {
      {"\x95\x5C\"", "\x95\x5C$\\\""},
      {"\x95\x5C\\\\", "\x95\x5C\\"},
      {"\x95\x5C"
       "C:\\\\x",
       "\x95\x5C"
       "C:\\x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EscapeRegText(c.text, rules), c.expected);
  }
  EXPECT_EQ(EscapeKeyText("\x95\x5C$", TextEncoding::Ansi), "\x95\x5C$$");
}

// The escapes make each text in one pass; these give the results of the
// step-by-step rules, written out with the string routines.
std::string FoldersStepByStep(std::string text, const TextRules& rules) {
  text = ReplaceAll(text, "\"", "$\\\"");
  if (rules.SuppressFolders) return text;
  for (const FolderEntry& entry : rules.folders.entries) {
    text = ReplaceAllIgnoreCase(text, entry.path, entry.variable);
  }
  return text;
}

// Reads "$$" pairs and other "$" escapes left to right and writes a
// backslash between a pair and r, n or t as a code point.
std::string BackslashesAfterDollarsAsCodePoints(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    if (text[i] != '$' || i + 1 >= text.size()) continue;
    out.push_back(text[++i]);
    if (text[i] == '$' && text.substr(i + 1, 1) == "\\" && i + 2 < text.size() &&
        std::string_view("rnt").find(text[i + 2]) != std::string_view::npos) {
      out += "${U+005C}";
      ++i;
    }
  }
  return out;
}

std::string RegistryTextStepByStep(std::string text, const TextRules& rules) {
  text = BackslashesAfterDollarsAsCodePoints(ReplaceAll(text, "$", "$$"));
  text = ReplaceAll(text, "\n", "$\\n");
  text = ReplaceAll(text, "\r", "$\\r");
  text = ReplaceAll(text, "\t", "$\\t");
  text = ReplaceAll(text, "\v", "${U+000B}");
  text = ReplaceAll(text, "\f", "${U+000C}");
  return FoldersStepByStep(text, rules);
}

std::string RegTextStepByStep(std::string text, const TextRules& rules) {
  text = ReplaceAll(text, "$", "$$");
  std::string unescaped;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      unescaped.push_back(text[i]);
      continue;
    }
    if (++i == text.size()) break;
    const char next = text[i];
    unescaped.push_back(next == 'n' ? '\n' : next == 'r' ? '\r' : next);
  }
  text = ReplaceAll(BackslashesAfterDollarsAsCodePoints(unescaped), "\r", "$\\r");
  text = ReplaceAll(text, "\n", "$\\n");
  text = ReplaceAll(text, "\v", "${U+000B}");
  text = ReplaceAll(text, "\f", "${U+000C}");
  return FoldersStepByStep(text, rules);
}

TEST(EscapeEquivalenceTest, OnePassGivesTheStepByStepResult) {
  const char* const texts[] = {
      "",
      R"(C:\WINDOWS)",
      R"(C:\WINDOWS\notepad.exe)",
      R"(C:\WINDOWS\system32)",
      R"(C:\Program Files\Common Files\x.dll)",
      R"(C:\WINDOWS\system32\x.dll)",
      R"(c:\windows\Fonts)",
      R"(C:\WINDOWS\a;C:\WINDOWS\b)",
      R"(say "C:\WINDOWS\x")",
      "C:\\Program Files\\App \"x\" $1\r\nnext\tend",
      "C:\\WINDOWS\v$\f\\\f",
      R"(a$\nb)",
      R"(C:\\Program Files\\App)",
      R"(a\\\b a\\\\b a\"b x\\\"y a\)",
      R"(\"C:\\Program Files\\App\\app.exe\" \"%1\")",
      R"(c:\\windows\\system32\\"q" $$ $)",
      R"(a$\\nb $\r $$\t $$$\n $\\\\n $\)",
      "C:\\WINDOWS\\$\\n$\n",
  };
  for (const bool suppress : {false, true}) {
    TextRules rules = MachineRules();
    rules.SuppressFolders = suppress;
    for (const char* text : texts) {
      SCOPED_TRACE(std::string(text) + (suppress ? " suppress" : ""));
      EXPECT_EQ(EscapeRegistryText(text, rules), RegistryTextStepByStep(text, rules));
      EXPECT_EQ(EscapeRegText(text, rules), RegTextStepByStep(text, rules));
    }
  }
}

// The escapes append to a line that already holds the start of a command:
// folders are substituted in the appended text only, in place, whether the
// variable is shorter than the path or longer, in either run's text.
TEST(FolderSubstitutionTest, OnlyTheAppendedTextChanges) {
  const std::string head = R"(WriteRegStr HKLM "C:\WINDOWS\k" "C:\WIN)";
  const struct {
    std::string path;  // of the Windows folder
    std::string text;
    std::string appended;
  } cases[] = {
      {R"(C:\WINDOWS\)", R"(C:\WINDOWS\a C:\WINDOWS\b)", R"($WINDIR\a $WINDIR\b)"},
      // The head ends with the start of the path: no match across the seam.
      {R"(C:\WINDOWS\)", R"(DOWS\x)", R"(DOWS\x)"},
      // A path shorter than its variable makes the text grow.
      {R"(W:\)", R"(W:\a;W:\b)", R"($WINDIR\a;$WINDIR\b)"},
  };
  for (const TextEncoding text : {TextEncoding::Ansi, TextEncoding::Utf8}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.text + (text == TextEncoding::Utf8 ? " utf8" : ""));
      TextRules rules;
      rules.folders.entries[FolderTable::kWindows].path = c.path;
      rules.text = text;
      std::string out = head;
      AppendEscapedRegistryText(c.text, rules, out);
      EXPECT_EQ(out, head + c.appended);
    }
  }
}

// Each folder is searched in the text the one before it left, in either
// run's text, whatever the paths: a variable may make an occurrence of a
// later path, and a path need not end with a backslash. Sealed rules, which
// keep what they know of the table, give the same text.
TEST(FolderSubstitutionTest, EachFolderWorksOnTheTextTheOneBeforeLeft) {
  const struct {
    std::string program_files;  // path of the Program Files folder
    std::string windows;        // path of the Windows folder
    std::string text;
    std::string expected;
  } cases[] = {
      // "$PROGRAMFILES\" ends with "S\", ahead of the text's first backslash.
      {R"(abcdefghijklmnop\)", R"(S\)", R"(abcdefghijklmnop\x)", R"($PROGRAMFILE$WINDIR\x)"},
      {"", R"(Q\)", R"(aQ\b)", R"(a$WINDIR\b)"},  // a path of two bytes
      // A later folder that ends before the earlier one begins is still found.
      {R"(b\)", R"(a\)", R"(a\b\)", R"($WINDIR\$PROGRAMFILES\)"},
      {"", "C:", "C:x", R"($WINDIR\x)"},  // no backslash in path or text
      {R"(Y\)", "C:", R"(C:Y\)", R"($WINDIR\$PROGRAMFILES\)"},
      {"", R"(C:\WINDOWS\)", "c:\\windows\\caf\xC3\xA9", "$WINDIR\\caf\xC3\xA9"},
      // A dotless i is no ASCII "i" in either text.
      {"", R"(C:\WINDOWS\)", "c:\\w\xC4\xB1ndows\\x", "c:\\w\xC4\xB1ndows\\x"},
  };
  for (const bool sealed : {false, true}) {
    for (const TextEncoding text : {TextEncoding::Ansi, TextEncoding::Utf8}) {
      for (const auto& c : cases) {
        SCOPED_TRACE(c.text + (text == TextEncoding::Utf8 ? " utf8" : "") +
                     (sealed ? " sealed" : ""));
        TextRules rules;
        rules.text = text;
        rules.folders.entries[FolderTable::kProgramFiles].path = c.program_files;
        rules.folders.entries[FolderTable::kWindows].path = c.windows;
        if (sealed) rules.Seal();
        EXPECT_EQ(EscapeRegistryText(c.text, rules), c.expected);
        // The same text in a REG file has its backslashes doubled.
        EXPECT_EQ(EscapeRegText(ReplaceAll(c.text, "\\", "\\\\"), rules), c.expected);
      }
    }
  }
}

}  // namespace
}  // namespace kalvoren
