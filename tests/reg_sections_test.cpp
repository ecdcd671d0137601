/*
 * Checks how single registry-file lines become sections: which ones are dropped, how blanks are
 * trimmed, where a section opens and ends, and how continued lines are joined. A SectionBuilder
 * takes the lines one by one and calls a SectionSink, here a collector that notes each call as a
 * string, so a whole run compares as one list. The joining test puts a ContinuationJoiner between
 * the two. Finish has to follow the last line, because only then can the section still open get
 * its end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "regfile/section_builder.h"

namespace kalvoren {
namespace {

using Events = std::vector<std::string>;

// Each section as "[name]", its entry lines, then "end".
struct Collector : SectionSink {
  Events events;
  void BeginSection(std::string_view name) override {
    std::string event(1, '[');
    event.append(name).push_back(']');
    events.push_back(event);
  }
  void Entry(std::string_view line, std::size_t name_end) override {
    // Copies the text, so the events stay valid after the caller's line is gone.
    events.emplace_back(line);
    // The position handed on is the one the stages after would find.
    if (name_end != kNameEndUnknown) {
      // Positions count in the line as handed over: for a tab before "e"="f", one counted before
      // trimming would be one too large and fail here.
      EXPECT_EQ(name_end, NameEnd(line, TextEncoding::Ansi)) << line;
    }
  }
  void EndSection() override { events.emplace_back("end"); }
};

Events Build(const std::vector<std::string>& lines) {
  Collector collector;
  SectionBuilder builder(collector, TextEncoding::Ansi);
  for (const std::string& line : lines) builder.Line(line);
  builder.Finish();
  return collector.events;
}

// A quoted name reaches past its own = signs only if an = follows the closing quote. In
// "Install=Location" x = y none does, so the = inside the quotes ends the name, and the blanks
// around the later one stay.
TEST(RegSectionsTest, TrimsDropsAndOpensSections) {
  const struct {
    const char* what;
    std::vector<std::string> lines;
    Events expected;
  } cases[] = {
      {"header and lines before the first key are dropped",
       {"Windows Registry Editor Version 5.00", "", "\"a\"=\"b\"", "[K\\x]", "\"c\"=\"d\""},
       {"[K\\x]", "\"c\"=\"d\"", "end"}},
      {"blank and comment lines are dropped",
       {"[K\\x]", "   ", "; c", "  ;\"a\"=\"b\"", "\t\"e\"=\"f\" "},
       {"[K\\x]", "\"e\"=\"f\"", "end"}},
      {"key lines are trimmed inside and out",
       {"  [ HKEY_CURRENT_USER\\Soft ]  ", "[]"},
       {"[HKEY_CURRENT_USER\\Soft]", "end", "[]", "end"}},
      {"blanks go around the = that ends the name only",
       {"[K\\x]", "\"a\" = \"b\"", "\"a\"=\"b=c\"", "\"a\" =\t\"b = c\"", " = ", "xyz"},
       {"[K\\x]", "\"a\"=\"b\"", "\"a\"=\"b=c\"", "\"a\"=\"b = c\"", "=", "xyz", "end"}},
      {"blanks go around the = after a quoted name, which may hold = signs",
       {"[K\\x]", R"("a=b" = "c")", R"("a\"=" = "c")", R"("a\\" = "b")", R"("a" "b" = c)"},
       {"[K\\x]", R"("a=b"="c")", R"("a\"="="c")", R"("a\\"="b")", R"("a" "b"=c)", "end"}},
      {"names longer than a word: escapes, quotes and = signs in any place",
       {"[K\\x]", R"("InstallLocation" = "c")", R"("Install\"Location=" = "c")",
        R"("InstallLocation\\" = "c")", R"("Install Location 2" = x)",
        R"("Install Location two words long" = x)", R"("InstallLocati\"n"=x)", R"("a" "b" = c)"},
       {"[K\\x]", R"("InstallLocation"="c")", R"("Install\"Location="="c")",
        R"("InstallLocation\\"="c")", R"("Install Location 2"=x)",
        R"("Install Location two words long"=x)", R"("InstallLocati\"n"=x)", R"("a" "b"=c)",
        "end"}},
      {"a name whose quote no = follows ends at the first =",
       {"[K\\x]", R"("InstallLocation" x = y)", R"("Install=Location" x = y)"},
       {"[K\\x]", R"("InstallLocation" x=y)", R"("Install=Location" x = y)", "end"}},
      {"a name of one character or none",
       {"[K\\x]", "@ = 1", "@=1", "= 1", "==1", "a =1"},
       {"[K\\x]", "@=1", "@=1", "=1", "==1", "a=1", "end"}},
      {"a [ line without ] is an entry line; a later ; is text",
       {"[K\\x]", "[x", "\"a\"=\"b\" ; c"},
       {"[K\\x]", "[x", "\"a\"=\"b\" ; c", "end"}},
      {"a key that occurs twice is two sections",
       {"[K\\x]", "\"a\"=\"1\"", "[k\\X]", "\"b\"=\"2\""},
       {"[K\\x]", "\"a\"=\"1\"", "end", "[k\\X]", "\"b\"=\"2\"", "end"}},
      {"no lines", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Build(c.lines), c.expected);
  }
}

TEST(RegSectionsTest, OnlyTheScannersKeyLinesOpenSections) {
  Collector collector;
  SectionBuilder builder(collector, TextEncoding::Ansi);
  builder.ScannedLine(" [K\\x] ", LineKind::KeyLine);
  builder.ScannedLine("[K\\y]", LineKind::Text);
  builder.Finish();
  // Sections and bracketed entries look alike in the list; the single "end" tells them apart. Had
  // the Text line opened a section, another "end" would stand between the two.
  EXPECT_EQ(collector.events, (Events{"[K\\x]", "[K\\y]", "end"}));
}

// The joiner sees lines already trimmed. When a quoted name closes only in a later line, a name
// end found in the first line alone may not fit the joined text, which the collector checks.
TEST(RegSectionsTest, JoinsContinuationsWithinEachSection) {
  const struct {
    const char* what;
    std::vector<std::string> lines;
    Events expected;
  } cases[] = {
      {"each joint becomes LF and space; the last line keeps its backslash",
       {"[K\\x]", "\"D\"=hex:01,\\", "02,\\", "03", "\"x\"=\"y\\"},
       {"[K\\x]", "\"D\"=hex:01,\n 02,\n 03", "\"x\"=\"y\\", "end"}},
      {"a section's last line is never joined with the next section",
       {"[K\\x]", "\"a\"=hex:01,\\", "[K\\y]", "02"},
       {"[K\\x]", "\"a\"=hex:01,\\", "end", "[K\\y]", "02", "end"}},
      {"a quoted name that the first line leaves open ends in a later line",
       {"[K\\x]", R"("a\"=b\)", R"(c"=d)"},
       {"[K\\x]", "\"a\\\"=b\n c\"=d", "end"}},
      {"trimming comes first: blanks after the backslash do not stop a joint",
       {"[K\\x]", "\"D\"=hex:01,\\  ", "  02"},
       {"[K\\x]", "\"D\"=hex:01,\n 02", "end"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Collector collector;
    ContinuationJoiner joiner(collector);
    SectionBuilder builder(joiner, TextEncoding::Ansi);
    for (const std::string& line : c.lines) builder.Line(line);
    // Finishing the builder is enough: the joiner learns of the end through EndSection and has to
    // pass on a line it still holds before that "end", backslash included.
    builder.Finish();
    EXPECT_EQ(collector.events, c.expected);
  }
}

}  // namespace
}  // namespace kalvoren
