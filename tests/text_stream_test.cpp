/*
 * Checks the bytes that text streams deliver to a sink. Each stream owns a StringSink that shares
 * a std::string with the test, so the test writes through the stream and compares that string with
 * the exact output expected. A ScriptStream gathers text in a buffer, so its tests call Flush
 * before the final comparison, and the result of Flush also tells whether the sink failed. A
 * MessageStream delivers without a flush and can pass its warnings on to scripts through
 * WarningCopy objects, whose scopes decide which script gets which warning.
 */
#include "script/text_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/byte_sink.h"
#include "support/string_sink.h"
#include "test_support.h"

namespace kalvoren {
namespace {

TEST(TextStreamTest, EveryLineFeedBecomesCarriageReturnLineFeed) {
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      {"a\nb\n", "a\r\nb\r\n"}, {"\n\n", "\r\n\r\n"},
      {"a\r\nb", "a\r\r\nb"},  // a carriage return already there is kept
      {"no break", "no break"}, {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto bytes = std::make_shared<std::string>();
    ScriptStream stream(std::make_unique<StringSink>(bytes));
    stream.Write(c.input);
    EXPECT_TRUE(stream.Flush());
    EXPECT_EQ(*bytes, c.expected);
  }
}

TEST(TextStreamTest, ScriptStreamBuffersAndMessageStreamDoesNot) {
  auto script_bytes = std::make_shared<std::string>();
  auto message_bytes = std::make_shared<std::string>();
  ScriptStream script(std::make_unique<StringSink>(script_bytes));
  MessageStream messages(std::make_unique<StringSink>(message_bytes));
  script.Write("line\n");
  messages.Write("Warning:\n\tx\n");
  // Read before Flush on purpose: the short script line is still in the buffer, while the message
  // has already arrived.
  EXPECT_EQ(*script_bytes, "");
  EXPECT_EQ(*message_bytes, "Warning:\r\n\tx\r\n");
  EXPECT_TRUE(script.Flush());
  EXPECT_EQ(*script_bytes, "line\r\n");
}

// With a copy, each warning reaches the script as a !warning line too, in
// the order given, after the name of the source; errors stay on standard
// error. Warnings held from before
// the copy come first, in every copy, and none reaches a script after its
// copy ended.
TEST(TextStreamTest, AWarningCopyWritesWarningsIntoTheScript) {
  auto script_bytes = std::make_shared<std::string>();
  auto uninstall_bytes = std::make_shared<std::string>();
  auto message_bytes = std::make_shared<std::string>();
  ScriptStream script(std::make_unique<StringSink>(script_bytes));
  ScriptStream uninstall(std::make_unique<StringSink>(uninstall_bytes));
  MessageStream messages(std::make_unique<StringSink>(message_bytes));
  // Given before HoldWarnings, so it is not held: it reaches the messages but neither script.
  messages.Warning("before holding");
  messages.HoldWarnings();
  messages.Warning("held \"a\"");
  {
    // The held warning goes into the script when the copy is made, so it stands before "line" in
    // the expected text.
    WarningCopy into_script(messages, script, TextEncoding::Ansi, "app.reg");
    script.Write("line\n");
    {
      // Made while the warning is still held, so this script gets it too; ReleaseHeldWarnings
      // comes only after both copies exist.
      WarningCopy into_uninstall(messages, uninstall, TextEncoding::Ansi, R"(HKCU\K)");
      messages.ReleaseHeldWarnings();
      messages.Warning("both");
      messages.Error("not copied");
    }
    // The inner copy has ended with its scope, so only the outer one passes this on.
    messages.Warning("script only");
  }
  messages.Warning("after");
  EXPECT_TRUE(script.Flush());
  EXPECT_TRUE(uninstall.Flush());
  EXPECT_EQ(*script_bytes,
            "!warning \"app.reg: held $\\\"a$\\\"\"\r\nline\r\n!warning \"app.reg: both\"\r\n"
            "!warning \"app.reg: script only\"\r\n");
  EXPECT_EQ(*uninstall_bytes,
            "!warning \"HKCU\\K: held $\\\"a$\\\"\"\r\n!warning \"HKCU\\K: both\"\r\n");
  EXPECT_EQ(*message_bytes,
            "Warning:\r\n\tbefore holding\r\nWarning:\r\n\theld \"a\"\r\n"
            "Warning:\r\n\tboth\r\nError:\r\n\tnot copied\r\n"
            "Warning:\r\n\tscript only\r\nWarning:\r\n\tafter\r\n");
}

TEST(TextStreamTest, LargeOutputArrivesWhole) {
  auto bytes = std::make_shared<std::string>();
  ScriptStream stream(std::make_unique<StringSink>(bytes));
  std::string expected;
  // 50,000 lines of 12 bytes make 600,000 bytes, far more than the buffer takes, so the order must
  // hold across many deliveries.
  for (int i = 0; i < 50000; ++i) {
    stream.Write("0123456789\n");
    expected += "0123456789\r\n";
  }
  EXPECT_TRUE(stream.Flush());
  EXPECT_EQ(*bytes, expected);
}

TEST(TextStreamTest, AFailedSinkLeavesTheStreamFailedAndDiscardsTheRest) {
  auto bytes = std::make_shared<std::string>();
  // The sink takes 10 bytes and then fails. The line is 18 bytes with its line end, so only
  // "0123456789" gets through.
  ScriptStream stream(std::make_unique<StringSink>(bytes, 10));
  stream.Write("0123456789abcdef\n");
  EXPECT_FALSE(stream.Flush());
  EXPECT_TRUE(stream.Failed());
  // A later write neither clears the failure nor adds to the bytes.
  stream.Write("more\n");
  EXPECT_FALSE(stream.Flush());
  EXPECT_EQ(*bytes, "0123456789");
}

// A line built in the stream's buffer arrives as Write would deliver it,
// whether it is ended there or taken back out (after what the stream held
// before it) to be written again; a failed stream discards it.
TEST(TextStreamTest, ALineBuiltInTheBufferArrivesAsWrittenText) {
  enum class Then { End, TakeAndWrite };
  const struct {
    const char* what;
    std::string line;
    Then then;
  } cases[] = {
      {"ended", "line", Then::End},
      {"taken back", "line", Then::TakeAndWrite},
      {"taken back, longer than the buffer", std::string(100000, 'y'), Then::TakeAndWrite},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto bytes = std::make_shared<std::string>();
    ScriptStream stream(std::make_unique<StringSink>(bytes));
    stream.Write("before\n");
    // LineSpace gives the buffer itself, which may still hold "before\r\n". Its size must be read
    // before the line is appended, since TakeLine cuts from this offset and leaves the earlier
    // bytes in place.
    const std::size_t start = stream.LineSpace().size();
    stream.LineSpace() += c.line;
    if (c.then == Then::End) {
      stream.EndLine();
    } else {
      const std::string taken = stream.TakeLine(start);
      EXPECT_EQ(taken, c.line);
      // TakeLine returns the text without a line end, so one is added here; EndLine adds its own.
      stream.Write(taken + "\n");
    }
    stream.Write("after\n");
    EXPECT_TRUE(stream.Flush());
    EXPECT_EQ(*bytes, "before\r\n" + c.line + "\r\nafter\r\n");
  }

  auto bytes = std::make_shared<std::string>();
  ScriptStream failed(std::make_unique<StringSink>(bytes, 4));
  failed.Write("abcdef\n");
  EXPECT_FALSE(failed.Flush());
  // Appending is still allowed after a failure; EndLine must drop the text, leaving the four bytes
  // the sink took.
  failed.LineSpace() += "line";
  failed.EndLine();
  EXPECT_FALSE(failed.Flush());
  EXPECT_EQ(*bytes, "abcd");
}

}  // namespace
}  // namespace kalvoren
