#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reg_pieces.h"
#include "regfile/reading/line_cutter.h"

namespace kalvoren {
namespace {

using Lines = std::vector<std::string>;

struct Collector : LineSink {
  Lines lines;
  void Line(std::string_view line, LineLoss loss) override {
    lines.emplace_back(line);
    if (loss == LineLoss::Lost) lines.back() += " (lost)";
  }
};

Lines Cut(const std::vector<std::string_view>& pieces) {
  Collector collector;
  LineCutter cutter(collector);
  for (std::string_view piece : pieces) cutter.Feed(piece);
  cutter.Finish();
  return collector.lines;
}

TEST(RegLineCutterTest, CutsAtEveryKindOfLineBreakAndStopsAtNul) {
  using namespace std::string_view_literals;
  const struct {
    std::string_view text;
    Lines expected;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},  // no empty line after the last break
      {"a\rb\nc", {"a", "b", "c"}},
      {"a\n\rb", {"a", "", "b"}},  // LF then CR is two breaks
      {"\r\n\r\n", {"", ""}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"ab\0cd\r\nef"sv, {"ab"}},
      {"ab\r\n\0cd"sv, {"ab"}},  // nothing before the NUL: no last line
      {"\0ab"sv, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(Cut({c.text}), c.expected);
    for (std::size_t size = 1; size <= c.text.size(); ++size) {
      SCOPED_TRACE(size);
      EXPECT_EQ(Cut(testing::Pieces(c.text, size)), c.expected);
    }
  }
}

// The cutter reads 32 bytes a block and stops at every byte below 14; lines
// of 0 to 70 characters bring each kind of break to every place in a block,
// and the control characters that are no breaks are passed over.
TEST(RegLineCutterTest, FindsBreaksWhereverTheyLie) {
  using namespace std::string_view_literals;
  const std::string others = "\x01\t\x0b\x0c";
  for (std::size_t size = 0; size <= 70; ++size) {
    const std::string a(size, 'a');
    const std::string b = others + std::string(size, 'b');
    const std::string text = a + "\r\n" + b + "\n" + a + "\r" + b + std::string("\0c"sv);
    SCOPED_TRACE(size);
    const Lines expected{a, b, a, b};
    EXPECT_EQ(Cut({text}), expected);
    for (std::size_t piece = 1; piece <= text.size(); ++piece) {
      SCOPED_TRACE(piece);
      ASSERT_EQ(Cut(testing::Pieces(text, piece)), expected);
    }
  }
}

TEST(RegLineCutterTest, EmptyPiecesChangeNothing) {
  EXPECT_EQ(Cut({"a\r", "", "\nb"}), (Lines{"a", "b"}));
}

TEST(RegLineCutterTest, ReportsTheEndOfTheText) {
  Collector collector;
  LineCutter cutter(collector);
  cutter.Feed("a\n");
  EXPECT_FALSE(cutter.Ended());
  cutter.Feed(std::string_view("b\0c", 3));
  EXPECT_TRUE(cutter.Ended());
  cutter.Feed("d\n");
  cutter.Finish();
  EXPECT_EQ(collector.lines, (Lines{"a", "b"}));
}

// The offsets of lost characters mark the lines that hold them, in the
// piece that brings them, whether the line began in an earlier piece or goes
// on into a later one.
TEST(RegLineCutterTest, MarksTheLinesThatLostACharacter) {
  const std::size_t lost_first[] = {1};
  const std::size_t lost_second[] = {0, 4};
  Collector collector;
  LineCutter cutter(collector);
  cutter.Feed("a?\nb", lost_first);
  cutter.Feed("?c\nd?e", lost_second);
  cutter.Feed("f\ng\n");
  cutter.Finish();
  EXPECT_EQ(collector.lines, (Lines{"a? (lost)", "b?c (lost)", "d?ef (lost)", "g"}));
}

// A text that ends inside a line, with no break after it, may have been cut
// short; a text ended by a NUL or a break, or whose last line is blank, was
// not.
TEST(RegLineCutterTest, TellsWhetherTheTextEndedInsideALine) {
  using namespace std::string_view_literals;
  const struct {
    std::string_view text;
    bool ended_in_line;
  } cases[] = {
      {"a\r\n", false},  {"a\r\nb", true},  {"a\rb\r", false},   {"", false},
      {"a\n \t", false}, {"a\0b"sv, false}, {"\"x\"=\"y", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
    Collector collector;
    LineCutter cutter(collector);
    for (std::string_view piece : testing::Pieces(c.text, 1)) cutter.Feed(piece);
    cutter.Finish();
    EXPECT_EQ(cutter.EndedInLine(), c.ended_in_line);
  }
}

}  // namespace
}  // namespace kalvoren
