#include "base/ascii_case.h"

#include <gtest/gtest.h>

#include <string>

namespace kalvoren {
namespace {

int Sign(int value) {
  return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// The order is the one Wine keeps keys in, so the folding must raise to
// upper case: folding down would put "_" before the letters.
TEST(AsciiCaseTest, ComparesNamesWithOnlyAsciiLettersFolded) {
  const struct {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"Software", "SOFTWARE", 0},
      {"", "", 0},
      {"a", "B", -1},
      {"_", "a", 1},  // "_" lies between "Z" and "a"
      {"a_b", "aZb", 1},
      {"[", "{", -1},  // marks are not letters and do not fold
      {"@", "`", -1},
      {"\xE9", "\xC9", 1},  // the code page's letters keep their case
      {"\x80", "z", 1},     // bytes compare unsigned
      {"ab", "ABC", -1},    // a name before any longer name it begins
      {"abd", "ABC", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(Sign(CompareAsciiIgnoringCase(c.a, c.b)), c.order);
    EXPECT_EQ(Sign(CompareAsciiIgnoringCase(c.b, c.a)), -c.order);
    EXPECT_EQ(EqualAsciiIgnoringCase(c.a, c.b), c.order == 0);
  }
}

}  // namespace
}  // namespace kalvoren
