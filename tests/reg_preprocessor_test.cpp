#include "regfile/reg_preprocessor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reg_pieces.h"

namespace kalvoren {
namespace {

// The scanner's lines joined with CR LF, each key line marked with a "K:"
// in front, so that one string shows both the text and the kinds.
struct Collector : ScannedLineSink {
  std::string text;
  void ScannedLine(std::string_view line, LineKind kind) override {
    if (!text.empty()) text += "\r\n";
    if (kind == LineKind::KeyLine) text += "K:";
    text += line;
  }
};

std::string Scan(const std::vector<std::string_view>& pieces) {
  Collector collector;
  RegPreprocessor scanner(collector);
  LineCutter lines(scanner);
  for (std::string_view piece : pieces) lines.Feed(piece);
  lines.Finish();
  scanner.Finish();
  return collector.text;
}

struct Case {
  const char* text;  // lines of a file, each followed by CR LF
  const char* expected;
};

void Check(const Case& c) {
  SCOPED_TRACE(c.text);
  const std::string_view text = c.text;
  EXPECT_EQ(Scan({text}), c.expected);
  for (std::size_t size = 1; size < text.size(); ++size) {
    SCOPED_TRACE(size);
    ASSERT_EQ(Scan(testing::Pieces(text, size)), c.expected);
  }
}

TEST(RegPreprocessorTest, JoinsContinuationsOutsideQuotesAndComments) {
  const Case cases[] = {
      {"\"D\"=hex:01,02,\\\r\n  03\r\n", R"("D"=hex:01,02,  03)"},
      {"\"D\"=hex:01,\\\r\n02,\\\r\n03\r\n", R"("D"=hex:01,02,03)"},
      {"\"T\"=hex:01,\\\r\n", R"("T"=hex:01,)"},  // the last line's break still cuts
      {"; x \\\r\n\"v\"=\"1\"\r\n", "; x \\\r\n\"v\"=\"1\""},
      {"\"E\"=\"a\\\r\nb\"\r\n", "\"E\"=\"a\\\r\nb\""},  // in quotes the backslash hides the CR
      {"x=\\ \r\ny\r\n", "x=\\ \r\ny"},  // a blank after the backslash: no continuation
      {"\"s\"=\"a\"\\\r\nb\r\n", R"("s"="a"b)"},
  };
  for (const Case& c : cases) Check(c);
}

TEST(RegPreprocessorTest, EscapesLineBreaksInsideQuotes) {
  const Case cases[] = {
      {"\"S\"=\"a\r\nb\r\nc\"\r\n", R"("S"="a$\nb$\nc")"},
      {"\"S\"=\"open\r\n", R"("S"="open)"},                // the last break is dropped, not escaped
      {"\"Q\"=\"a\\\"b\r\nc\"\r\n", R"("Q"="a\"b$\nc")"},  // an escaped quote ends nothing
      {"\"B\"=\"a\\\\\"\r\nx\"\r\n", "\"B\"=\"a\\\\\"\r\nx\""},    // an escaped backslash does
      {"; say \"\r\n\"v\"=\"1\"\r\n", "; say \"\r\n\"v\"=\"1\""},  // no quote in a comment
      {"\"a\"=\"b;c\"\r\nd\r\n", "\"a\"=\"b;c\"\r\nd"},            // no comment in quotes
  };
  for (const Case& c : cases) Check(c);
}

TEST(RegPreprocessorTest, DoublesEveryDollarSignOutsideKeyLines) {
  const Case cases[] = {
      {"\"S\"=\"a$b\r\nc\"\r\n", R"("S"="a$$b$\nc")"},
      {"\"Q\"=\"a\\\"$b\"\r\n@=\"$\"\r\n", "\"Q\"=\"a\\\"$$b\"\r\n@=\"$$\""},
      {"x=$0\r\n", "x=$$0"},
      {"\"a\"=\"b\" ; $0\r\n", R"("a"="b" ; $$0)"},
      {"[x=$0\r\n", "[x=$$0"},
      {"\"q\"=\"\\$0\"\r\n", R"("q"="\$$0")"},  // also right after a backslash in quotes
      {"x=\\$0\r\n", R"(x=\$$0)"},
      {"$\\\r\n$\r\n", "$$$$"},
  };
  for (const Case& c : cases) Check(c);
}

TEST(RegPreprocessorTest, KeyLinesPassUnchangedAndAloneOpenSections) {
  const Case cases[] = {
      {"[HKEY_CURRENT_USER\\a\"b]\r\n\"x\"=\"y\"\r\n",
       "K:[HKEY_CURRENT_USER\\a\"b]\r\n\"x\"=\"y\""},
      {"[HKEY_CURRENT_USER\\$a;b]\r\n", "K:[HKEY_CURRENT_USER\\$a;b]"},
      {"  [ HKEY_CURRENT_USER\\x ] \t\r\n", "K:  [ HKEY_CURRENT_USER\\x ] \t"},
      {"; c\r\n[K\\x]\r\n", "; c\r\nK:[K\\x]"},
      {"[]\r\n", "K:[]"},
      // Lines that look like keys but do not begin an output line outside quotes.
      {"\"E\"=\"a\\\r\n[K\\x]\r\n", "\"E\"=\"a\\\r\n[K\\x]"},
      {"x=\\\r\n[K\\x]\r\n", "x=[K\\x]"},
      {"\"S\"=\"a\r\n[K\\$x]\"\r\n", R"("S"="a$\n[K\$$x]")"},
      {"[K\\x\r\n", "[K\\x"},
  };
  for (const Case& c : cases) Check(c);
}

TEST(RegPreprocessorTest, EmptyLinesAndEmptyText) {
  const Case cases[] = {
      {"", ""},
      {"\r\n", ""},
      {"a\r\n\r\nb\r\n", "a\r\n\r\nb"},
      {"[K]\r\n\r\n[L]\r\n\r\n", "K:[K]\r\n\r\nK:[L]"},  // the last empty line is dropped
      {"a\r\n\r\n\r\n\"b\"=\"c\\\\\"\r\n", "a\r\n\r\n\r\n\"b\"=\"c\\\\\""},
      {"a\r\n\r\n$\r\n", "a\r\n\r\n$$"},
      {"x=\\\r\n\r\ny\r\n", "x=\r\ny"},  // the empty line's break ends the output line
      {"\"S\"=\"a\r\n\r\nb\"\r\n", R"("S"="a$\n$\nb")"},
  };
  for (const Case& c : cases) Check(c);
}

// The scanner reads a line in blocks of up to 32 bytes, and reads the last
// bytes of a line again as a block that ends with it. The same lines, with
// 0 to 70 characters put where "|" stands, bring each stop to every place
// in a block, and before the start of the last one.
TEST(RegPreprocessorTest, FindsStopsWhereverTheyLieInALongLine) {
  const Case shapes[] = {
      {"|$|\r\n", "|$$|"},
      {"|\";\"|x\\\r\ny\r\n", "|\";\"|xy"},              // a quoted semicolon, then a continuation
      {"\"|a\\\"b;|\"c\\\r\nd\r\n", "\"|a\\\"b;|\"cd"},  // an escaped quote ends nothing
      {"\"|a\\\\\"x|\\\r\ny\r\n", "\"|a\\\\\"x|y"},      // an escaped backslash does
      {"|; \"x|\\\r\ny\r\n", "|; \"x|\\\r\ny"},  // no quote and no continuation in a comment
      {"\"|a|\r\nb\"\r\n", "\"|a|$\\nb\""},      // a break in quotes
      {"\"|a|\\\r\nb\"\r\n", "\"|a|\\\r\nb\""},  // a backslash in quotes hides the break
  };
  for (const Case& shape : shapes) {
    for (std::size_t size = 0; size <= 70; ++size) {
      const std::string padding(size, 'p');
      const auto padded = [&padding](std::string text) {
        for (std::size_t at = text.find('|'); at != std::string::npos; at = text.find('|', at)) {
          text.replace(at, 1, padding);
          at += padding.size();
        }
        return text;
      };
      const std::string text = padded(shape.text);
      const std::string expected = padded(shape.expected);
      Check({text.c_str(), expected.c_str()});
    }
  }
}

TEST(RegPreprocessorTest, TrimsAndTestsKeyLineText) {
  EXPECT_EQ(TrimBlanks(std::string_view(" \t\x01"
                                        "a b\x1f ")),
            "a b");
  EXPECT_EQ(TrimBlanks("   "), "");
  const struct {
    const char* line;
    bool key;
  } cases[] = {{"[a]", true},    {" [] ", true},   {"[", false}, {"]", false},
               {"[a] x", false}, {"x [a]", false}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(IsKeyLineText(c.line), c.key);
  }
}

}  // namespace
}  // namespace kalvoren
