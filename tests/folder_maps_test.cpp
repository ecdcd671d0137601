/*
 * Checks how folder maps given as PATH=TEXT arguments turn captured Windows paths into script
 * text, through ReadFolderMap, OrderFolderMaps and the two escaping functions. Accepted maps are
 * collected in one TextRules and ordered before any text is escaped with it. The tests then cover
 * which map wins, where a path may begin and end, how maps combine with the special folders, and
 * that REG text gives the same results once its own escapes are read. The last test checks the
 * arguments that ReadFolderMap refuses, matching the start of each reason.
 */
#include "script/folder_maps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/text_rules.h"

namespace kalvoren {
namespace {

// A standard layout with two maps, the way the driver adds them.
TextRules MappedRules(const std::vector<std::string>& arguments) {
  TextRules rules;
  // Fixed paths keep the expected strings independent of the machine's own folders. Two entries
  // lie inside others, System32 in Windows and Common Files in Program Files, and each path ends
  // with a backslash, though a result such as $WINDIR\b still has its separator.
  auto& entries = rules.folders.entries;
  entries[FolderTable::kCommonFiles].path = R"(C:\Program Files\Common Files\)";
  entries[FolderTable::kProgramFiles].path = R"(C:\Program Files\)";
  entries[FolderTable::kSystem].path = R"(C:\Windows\System32\)";
  entries[FolderTable::kWindows].path = R"(C:\Windows\)";
  for (const std::string& argument : arguments) {
    const FolderMapReading reading = ReadFolderMap(argument, rules.text);
    EXPECT_TRUE(reading.map.has_value()) << argument << ": " << reading.refusal;
    // The helper returns a value, so it cannot use ASSERT_TRUE; this check keeps a refused
    // argument from being dereferenced after the expectation above has recorded the failure.
    if (reading.map) rules.maps.push_back(*reading.map);
  }
  // Ordering comes after the last push, because the precedence of one map depends on the others in
  // the list.
  OrderFolderMaps(rules.maps);
  return rules;
}

// The shorter Vendor App path stands before the Plugins path inside it, so taking the first match
// in this order would give $INSTDIR\Plugins\a.dll instead of $PLUGINSDIR\a.dll. The Plugins PATH
// also ends with a backslash, which must not swallow the separator in the result.
const std::vector<std::string> kMaps = {
    R"(C:\Program Files\Vendor App=$INSTDIR)",
    R"(C:\Program Files\Vendor App\Plugins\=$PLUGINSDIR)",
    R"(C:\Users\me\AppData\Roaming=$APPDATA)",
};

// One captured text as the registry holds it, with single backslashes, and the script text it must
// become.
struct MapCase {
  const char* text;
  const char* expected;
};

// The expectation is not fatal, so one wrong case does not hide the rest; the trace names the text
// that failed.
void ExpectEscapes(const TextRules& rules, const std::vector<MapCase>& cases) {
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EscapeRegistryText(c.text, rules), c.expected);
  }
}

TEST(FolderMapTest, AMapReplacesItsFolderBeforeTheSpecialFolders) {
  // Not const, since the same rules are sealed halfway through the test.
  TextRules rules = MappedRules(kMaps);
  const std::vector<MapCase> cases = {
      {R"(C:\Program Files\Vendor App\app.exe)", R"($INSTDIR\app.exe)"},
      {R"(C:\Program Files\Vendor App)", R"($INSTDIR)"},
      {R"(c:\PROGRAM FILES\vendor app\app.exe)", R"($INSTDIR\app.exe)"},
      // The longest path wins, whatever the order of the options.
      {R"(C:\Program Files\Vendor App\Plugins\a.dll)", R"($PLUGINSDIR\a.dll)"},
      // A folder only where its last segment ends.
      {R"(C:\Program Files\Vendor Apps\app.exe)", R"($PROGRAMFILES\Vendor Apps\app.exe)"},
      {R"(C:\Program Files\Vendor App.old)", R"($PROGRAMFILES\Vendor App.old)"},
      // Around a map the special folders are still substituted.
      {R"(C:\Program Files\Vendor App\a;C:\Windows\b)", R"($INSTDIR\a;$WINDIR\b)"},
      {R"(C:\Windows\x "C:\Program Files\Vendor App\y")", R"($WINDIR\x $\"$INSTDIR\y$\")"},
      {R"(C:\Users\me\AppData\Roaming\Vendor;C:\Users\me\AppData\Roaming)",
       R"($APPDATA\Vendor;$APPDATA)"},
      {R"(C:\Users\me\AppData\Local\x)", R"(C:\Users\me\AppData\Local\x)"},
      {"no path at all", "no path at all"},
  };
  ExpectEscapes(rules, cases);
  // Sealed rules read the same paths from their facts.
  rules.Seal();
  ExpectEscapes(rules, cases);
}

TEST(FolderMapTest, MapsStillApplyWithoutSpecialFolders) {
  TextRules rules = MappedRules(kMaps);
  // Only the special folders are turned off: C:\Windows\x stays as written while the mapped path
  // after the semicolon still becomes $INSTDIR.
  rules.SuppressFolders = true;
  ExpectEscapes(rules,
                {
                    {R"(C:\Program Files\Vendor App\app.exe)", R"($INSTDIR\app.exe)"},
                    {R"(C:\Program Files\Other\app.exe)", R"(C:\Program Files\Other\app.exe)"},
                    {R"(C:\Windows\x;C:\Program Files\Vendor App)", R"(C:\Windows\x;$INSTDIR)"},
                });
}

// A map's TEXT must not join what comes before it into a "$" sequence, and
// PATH is no path inside another path or an escape: PATH matches only where
// a path begins.
TEST(FolderMapTest, APathMatchesOnlyWhereAPathBegins) {
  // The first two TEXTs start with a dollar and a backslash, characters that could continue a
  // dollar written just before them. The PATH n\App is bait: a line break is written as $\n, so a
  // line break followed by \App puts exactly those characters in the output without any such
  // folder in the input.
  const TextRules rules = MappedRules(
      {R"(C:\App=${U+00E9})", R"(C:\Tmp=\temp)", R"(n\App=Q)", R"(C:\Vendor\App=$INSTDIR)"});
  const std::vector<MapCase> cases = {
      // After a "$": the dollar stays a dollar, the path stays as it is.
      {R"($C:\App\x)", R"($$C:\App\x)"},
      {R"($C:\Tmp\x)", R"($$C:\Tmp\x)"},
      {R"($$C:\Vendor\App\x)", R"($$$$C:\Vendor\App\x)"},
      // Inside a path or an escape.
      {R"(XC:\Vendor\App\y)", R"(XC:\Vendor\App\y)"},
      {R"(D:\C:\Vendor\App\y)", R"(D:\C:\Vendor\App\y)"},
      {"x\n\\App\\y", R"(x$\n\App\y)"},
      // Where a path begins.
      {R"(C:\Vendor\App\y)", R"($INSTDIR\y)"},
      {R"(a C:\Vendor\App\y)", R"(a $INSTDIR\y)"},
      {R"(x;C:\Vendor\App\a,C:\Vendor\App)", R"(x;$INSTDIR\a,$INSTDIR)"},
      {R"(@C:\Vendor\App\r.dll,-1)", R"(@$INSTDIR\r.dll,-1)"},
      {R"(p=C:\Vendor\App\ 'C:\App\')", R"(p=$INSTDIR\ '${U+00E9}\')"},
      {"\"C:\\Vendor\\App\\\"\tC:\\Tmp\\\nC:\\App", R"($\"$INSTDIR\$\"$\t\temp\$\n${U+00E9})"},
      {R"($$ C:\Tmp\x)", R"($$$$ \temp\x)"},
  };
  ExpectEscapes(rules, cases);
  // REG text reaches the maps escaped, as the live registry's does.
  EXPECT_EQ(EscapeRegText(R"($C:\\App\\x)", rules), R"($$C:\App\x)");
  // Here the REG escape \n becomes a line break and each doubled backslash a single one, so the
  // result equals that of the plain text case above.
  EXPECT_EQ(EscapeRegText(R"(x\n\\App\\y)", rules), R"(x$\n\App\y)");
}

TEST(FolderMapTest, REGTextIsReadBeforeTheMapLooksForItsFolder) {
  const TextRules rules = MappedRules(kMaps);
  // The map holds single backslashes, so it can match only after the doubled ones are reduced. The
  // REG quotes come out as $\" and %1 passes through unchanged.
  EXPECT_EQ(EscapeRegText(R"(\"C:\\Program Files\\Vendor App\\app.exe\" \"%1\")", rules),
            R"($\"$INSTDIR\app.exe$\" $\"%1$\")");
  // A dollar sign in the captured folder is matched as the script writes it.
  const TextRules dollar = MappedRules({R"(C:\Cost$\App=$INSTDIR)"});
  EXPECT_EQ(EscapeRegistryText(R"(C:\Cost$\App\a)", dollar), R"($INSTDIR\a)");
  // Without its dollar sign the folder is a different one, so the text stays as it is.
  EXPECT_EQ(EscapeRegistryText(R"(C:\Cost\App\a)", dollar), R"(C:\Cost\App\a)");
}

TEST(FolderMapTest, ArgumentsThatCouldBreakTheCommandAreRefused) {
  const struct {
    const char* argument;
    const char* refusal_begins;  // empty: taken
  } cases[] = {
      {R"(C:\App=$INSTDIR)", ""},
      {R"(C:\App\=$INSTDIR\sub)", ""},
      {R"(C:\App=${U+00E9}t${U+1F600})", ""},
      {R"(C:\App=$(app_folder))", ""},
      {R"(C:\App=D:\Cost$$ & more)", ""},
      {R"(C:\App=$\"quoted$\")", ""},
      {R"(C:\App=)", "its TEXT is refused: it is empty (a shell expands a $ name"},
      {R"(C:\App)", "it has no \"=\""},
      {R"(App=$INSTDIR)", "its PATH is no folder path"},
      {R"(C:\=$INSTDIR)", "its PATH is no folder path"},
      {"C:\\A\"pp=$INSTDIR", "its PATH holds a double quote"},
      {"C:\\App=a\"b", "its TEXT is refused: it holds a double quote"},
      {"C:\\App=a\nb", "its TEXT is refused: it holds a line break"},
      {"C:\\App=a\tb", "its TEXT is refused: it holds a line break"},
      {R"(C:\App=$INSTDIR\)", "its TEXT is refused: it ends with a backslash"},
      {R"(C:\App=cost$)", "its TEXT is refused: it ends with a \"$\""},
      {R"(C:\App=cost$$)", "its TEXT is refused: it ends with $$"},
      {R"(C:\App=$ x)", "its TEXT is refused: it holds a \"$\" that begins no"},
      {R"(C:\App=$\x)", "its TEXT is refused: it holds \"$\\\" without"},
      {R"(C:\App=${APP)", "its TEXT is refused: it holds \"${\" without"},
      {R"(C:\App=${})", "its TEXT is refused: it holds \"${\" without"},
      {R"(C:\App=$(a b))", "its TEXT is refused: it holds \"$(\" without"},
      // makensis replaces a symbol before it reads the command.
      {R"(C:\App=${U+0022})", "its TEXT is refused: it holds \"${U+0022}\", a double quote"},
      {R"(C:\App=a${U+000A}b)", "its TEXT is refused: it holds \"${U+000A}\", a double quote"},
      {R"(C:\App=${U+0024}INSTDIR)", "its TEXT is refused: it holds \"${U+0024}\", a double"},
      {R"(C:\App=${U+0085})", "its TEXT is refused: it holds \"${U+0085}\", a double quote"},
      {R"(C:\App=${U+D800})", "its TEXT is refused: it holds \"${U+D800}\", which is no"},
      {R"(C:\App=${U+110000})", "its TEXT is refused: it holds \"${U+110000}\", which is no"},
      {R"(C:\App=${U+})", "its TEXT is refused: it holds \"${U+}\", which is no character"},
      {R"(C:\App=${U+00G1})", "its TEXT is refused: it holds \"${U+00G1}\", which is no"},
      {R"(C:\App=${APP_DIR})", "its TEXT is refused: it holds the compile-time symbol"},
      {R"(C:\App=${NSISDIR})", "its TEXT is refused: it holds the compile-time symbol"},
      {"C:\\App=a\x81", "its TEXT is refused: it holds a byte that is no character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    // The encoding matters to the last case, whose byte 0x81 must be refused as no character of
    // it.
    const FolderMapReading reading = ReadFolderMap(c.argument, TextEncoding::Ansi);
    const std::string begins = c.refusal_begins;
    EXPECT_EQ(reading.map.has_value(), begins.empty());
    // Only the start of the reason is compared, so its later wording may change. For accepted
    // arguments the prefix is empty and this line holds trivially; the line above is what tests
    // them.
    EXPECT_EQ(reading.refusal.substr(0, begins.size()), begins);
  }
}

}  // namespace
}  // namespace kalvoren
