#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "reg_pieces.h"
#include "regfile/line_cutter.h"

namespace kalvoren {
namespace {

using Lines = std::vector<std::string>;

struct Collector : LineSink {
  Lines lines;
  void Line(std::string_view line) override { lines.emplace_back(line); }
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

// A sink of marked lines that checks each line's marks against the line
// itself and joins the pieces of the other lines.
struct MarkedCollector : MarkedLineSink {
  Lines lines;
  std::string partial;
  void MarkedLine(std::string_view line, std::span<const char* const> marks) override {
    std::vector<const char*> expected;
    for (const char& c : line) {
      if (c == '"' || c == ';' || c == '$') expected.push_back(&c);
    }
    EXPECT_EQ(std::vector<const char*>(marks.begin(), marks.end()), expected) << line;
    lines.emplace_back(line);
  }
  void LinePiece(std::string_view piece, PieceEnd end) override {
    partial += piece;
    if (end == PieceEnd::LineEnds) {
      lines.push_back(partial);
      partial.clear();
    }
  }
};

Lines CutMarked(const std::vector<std::string_view>& pieces) {
  MarkedCollector collector;
  LineCutter cutter(collector);
  for (std::string_view piece : pieces) cutter.Feed(piece);
  cutter.Finish();
  return collector.lines;
}

// The marks are found in the same blocks as the line ends: lines of 0 to 70
// characters bring marks, control characters and breaks to every place in a
// block, and a NUL ends the text right after a marked line.
TEST(RegLineCutterTest, MarksQuotesSemicolonsAndDollarSignsOfEachLine) {
  using namespace std::string_view_literals;
  for (std::size_t size = 0; size <= 70; ++size) {
    const std::string a(size, 'a');
    const std::string text =
        "\"" + a + "\"=\"$\"\r\n" + a + ";\t\x0b\"\n\r" + a + "$\r" + std::string("\"x\0;y"sv);
    SCOPED_TRACE(size);
    const Lines expected{"\"" + a + "\"=\"$\"", a + ";\t\x0b\"", "", a + "$", "\"x"};
    EXPECT_EQ(CutMarked({text}), expected);
    for (std::size_t piece = 1; piece <= text.size(); ++piece) {
      SCOPED_TRACE(piece);
      ASSERT_EQ(CutMarked(testing::Pieces(text, piece)), expected);
    }
  }
}

}  // namespace
}  // namespace kalvoren
