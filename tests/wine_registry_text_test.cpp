#include "registry/wine_registry_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kalvoren {
namespace {

// Raw bytes of 0x80 and above in a registry file's strings: a sequence whose
// continuation bytes are all there is taken whole, as one U+FFFD when it
// spells an overlong form, a surrogate or a value past U+10FFFF; any other
// bad byte is one U+FFFD alone, so it never swallows the quote after it.
TEST(WineStringTest, DecodesUtf8AndReplacesIllFormedBytes) {
  using namespace std::string_literals;
  const struct {
    const char* what;
    std::string text;
    std::u16string expected;
    std::size_t used;
  } cases[] = {
      {"two, three and four bytes", "\xC3\xA9\xE6\xBC\xA2\xF0\x9F\x98\x80\"",
       u"\u00E9\u6F22\U0001F600", 10},
      {"after a backslash", "\\\xC3\xA9\"", u"\u00E9", 4},
      {"a continuation byte alone", "a\x80\"", u"a\uFFFD", 3},
      {"bytes that start nothing", "\xC0\xF5\xFF\"", u"\uFFFD\uFFFD\uFFFD", 4},
      {"an overlong form is one", "\xE0\x80\xAF\"", u"\uFFFD", 4},
      {"a surrogate is one", "\xED\xA0\x80\"", u"\uFFFD", 4},
      {"past U+10FFFF is one", "\xF4\x90\x80\x80\"", u"\uFFFD", 5},
      {"cut short by ASCII: each byte",
       "\xE2\x82"
       "a\"",
       u"\uFFFD\uFFFDa", 4},
      {"cut short by the quote", "\xF0\x9F\"", u"\uFFFD\uFFFD", 3},
      {"cut short by the end", "\xE2\x82", u"\uFFFD\uFFFD", std::string::npos},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::u16string units;
    EXPECT_EQ(DecodeWineString(c.text, '"', units), c.used);
    EXPECT_EQ(units, c.expected);
  }
}

}  // namespace
}  // namespace kalvoren
