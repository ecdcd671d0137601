/*
 * Checks that one enclosing pair of quotes is taken off or put on, with the quote character given
 * by the caller and the text inside left as it is.
 */
#include "script/string_routines.h"

#include <gtest/gtest.h>

#include <string>

namespace kalvoren {
namespace {

// Both ends must carry the given quote; otherwise the text comes back whole, as "abc does.
TEST(QuotedStringTest, ExtractRemovesOneEnclosingPair) {
  const struct {
    const char* text;
    char quote;
    const char* expected;
  } cases[] = {
      {R"("abc")", '"', "abc"},
      {R"("abc)", '"', R"("abc)"},
      {R"(abc")", '"', R"(abc")"},
      {R"("")", '"', ""},
      {R"(")", '"', ""},  // a lone quote is both first and last
      {R"("a"b")", '"', R"(a"b)"},
      {R"(""a"")", '"', R"("a")"},  // doubled quotes are not merged
      {"", '"', ""},
      {"'x'", '\'', "x"},
      {R"('x')", '"', "'x'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ExtractQuotedView(c.text, c.quote), c.expected);
  }
}

// An inner quote stays bare, yet extraction still restores a"b from "a"b", because it looks at the
// two ends alone.
TEST(QuotedStringTest, QuotedEnclosesWithoutEscaping) {
  EXPECT_EQ(QuotedString("abc", '"'), R"("abc")");
  EXPECT_EQ(QuotedString("", '"'), R"("")");
  EXPECT_EQ(QuotedString(R"(a"b)", '"'), R"("a"b")");
  EXPECT_EQ(QuotedString("x", '\''), "'x'");
}

}  // namespace
}  // namespace kalvoren
