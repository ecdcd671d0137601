#include "script/line_wrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalvoren {
namespace {

// The command makensis reads from wrapped lines: each line's final backslash
// dropped, the next line's leading blanks dropped, the lines joined.
std::string Joined(const std::string& wrapped) {
  std::string joined;
  std::size_t start = 0;
  bool continued = false;
  while (true) {
    const std::size_t end = wrapped.find('\n', start);
    std::string line = wrapped.substr(start, end == std::string::npos ? end : end - start);
    if (continued) line.erase(0, line.find_first_not_of(" \t"));
    continued = end != std::string::npos;
    if (continued) {
      EXPECT_TRUE(line.ends_with('\\')) << line;
      line.pop_back();
    }
    joined += line;
    if (!continued) return joined;
    start = end + 1;
  }
}

std::vector<std::string> Lines(const std::string& wrapped) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = wrapped.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(wrapped.substr(start, end - start));
  }
  lines.push_back(wrapped.substr(start));
  return lines;
}

TEST(LineWrapTest, ShortLinesStayWhole) {
  for (const std::string_view line : {"", "WriteRegStr HKCU \"K\" \"n\" \"v\"", "0123456789"}) {
    std::string out = "> ";
    EXPECT_TRUE(AppendWrapped(line, line.size(), out));
    EXPECT_EQ(std::string_view(out).substr(2), line);
  }
}

TEST(LineWrapTest, CutsOnlyWhereMakensisJoinsTheSameCommand) {
  // Each line must be cut, and each offers only a few places to cut.
  const struct {
    std::string line;
    std::string cuts;  // the pieces, each but the last followed by "|"
    bool fits = true;  // every piece within the limit
  } cases[] = {
      {"WriteRegBin HKCU \"K\" \"n\" 0102030405060708",
       "WriteRegB|in HKCU \"|K\" \"n\" 01|020304050|60708"},
      // Never before a blank, which makensis drops from the next line.
      {"abcdefghi jkl", "abcdefgh|i jkl"},
      {"a        b        c", "a        b        c", false},
      // A stretch with no place to cut runs on to the next place; the rest
      // is cut as usual.
      {"ab         cdefghijklmnop", "a|b         c|defghijkl|mnop", false},
      // Never before a character that opens a comment or a directive.
      {"abcdefghi;jkl", "abcdefgh|i;jkl"},
      {"abcdefghi#jkl", "abcdefgh|i#jkl"},
      {"abcdefghi!jkl", "abcdefgh|i!jkl"},
      // Never right after a backslash or a "$", nor inside an escape, "$$",
      // a variable or "${...}".
      {R"(abcdefgh\ijkl)", R"(abcdefgh|\ijkl)"},
      {"abcdefg$$ijkl", "abcdefg|$$ijkl"},
      {R"(abcdef$\"ijkl)", R"(abcdef|$\"ijkl)"},
      {"abcde${U+000B}x", "abcde|${U+000B}x"},
      {R"(abcde$PROGRAMFILES\x)", R"(abcde|$PROGRAMFILES\x)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::string out;
    EXPECT_EQ(AppendWrapped(c.line, 10, out), c.fits);
    EXPECT_EQ(Joined(out), c.line);
    std::string cuts;
    for (const std::string& piece : Lines(out)) {
      if (!cuts.empty()) cuts.back() = '|';  // the backslash that continues the line
      cuts += piece;
    }
    EXPECT_EQ(cuts, c.cuts);
  }
}

TEST(LineWrapTest, ALongCommandBecomesLinesMakensisReads) {
  const std::string line = "WriteRegStr HKCU \"Software\\K\" \"$$name\" \"" +
                           std::string(20000, 'x') + "$\\\"" + std::string(20000, 'y') + "\"";
  std::string out;
  EXPECT_TRUE(AppendWrapped(line, kLongestScriptLine, out));
  EXPECT_EQ(Joined(out), line);
  const std::vector<std::string> lines = Lines(out);
  EXPECT_EQ(lines.size(), 3u);
  for (const std::string& piece : lines) EXPECT_LE(piece.size(), kLongestScriptLine);
}

}  // namespace
}  // namespace kalvoren
