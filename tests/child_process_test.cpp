/*
 * Joins argument lists into one command line and compares it with hand-written lines that show
 * where quotes and extra backslashes are needed.
 */
#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalvoren {
namespace {

// Each argument comes back whole when the C runtime splits the line again.
TEST(ChildProcessTest, ArgumentsAreQuotedAsTheRuntimeReadsThem) {
  // Backslashes double only before a quote, the closing one included: one backslash before a quote
  // inside an argument gives three, while two before a plain letter stay two.
  const struct {
    std::vector<std::string> arguments;
    const char* line;
  } cases[] = {
      {{"setup.exe", "/S"}, R"(setup.exe /S)"},
      {{R"(C:\Program Files\setup.exe)", "/D=C:\\App"},
       R"("C:\Program Files\setup.exe" /D=C:\App)"},
      {{"msiexec", "/i", "", "x"}, R"(msiexec /i "" x)"},
      {{R"(say "hi")"}, R"("say \"hi\"")"},
      {{R"(a\"b)"}, R"("a\\\"b")"},
      {{R"(C:\dir with blank\)"}, R"("C:\dir with blank\\")"},
      {{R"(a\\b c)"}, R"("a\\b c")"},
      {{"tab\there"}, "\"tab\there\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(JoinedCommandLine(c.arguments), c.line);
  }
}

}  // namespace
}  // namespace kalvoren
