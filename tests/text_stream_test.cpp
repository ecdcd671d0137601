#include "script/text_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/byte_sink.h"
#include "support/string_sink.h"
#include "test_support.h"

namespace kalvoren {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;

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
  EXPECT_EQ(*script_bytes, "");
  EXPECT_EQ(*message_bytes, "Warning:\r\n\tx\r\n");
  EXPECT_TRUE(script.Flush());
  EXPECT_EQ(*script_bytes, "line\r\n");
}

TEST(TextStreamTest, LargeOutputArrivesWhole) {
  auto bytes = std::make_shared<std::string>();
  ScriptStream stream(std::make_unique<StringSink>(bytes));
  std::string expected;
  for (int i = 0; i < 50000; ++i) {
    stream.Write("0123456789\n");
    expected += "0123456789\r\n";
  }
  EXPECT_TRUE(stream.Flush());
  EXPECT_EQ(*bytes, expected);
}

TEST(TextStreamTest, AFailedSinkLeavesTheStreamFailedAndDiscardsTheRest) {
  auto bytes = std::make_shared<std::string>();
  ScriptStream stream(std::make_unique<StringSink>(bytes, 10));
  stream.Write("0123456789abcdef\n");
  EXPECT_FALSE(stream.Flush());
  EXPECT_TRUE(stream.Failed());
  stream.Write("more\n");
  EXPECT_FALSE(stream.Flush());
  EXPECT_EQ(*bytes, "0123456789");
}

TEST(TextStreamTest, AFileGetsCarriageReturnLineFeedLineEnds) {
  TempDir dir;
  const std::string path = (dir.path() / "out.nsh").string();
  {
    ScriptStream stream(testing::SystemFiles().CreateOutputFile(path));
    stream.Write("one\ntwo\n");
    EXPECT_TRUE(stream.Flush());
  }
  EXPECT_EQ(ReadFileBytes(path), "one\r\ntwo\r\n");
}

TEST(TextStreamTest, CreatingAnOutputFileEmptiesAnExistingOne) {
  TempDir dir;
  const std::string path = dir.Write("out.nsh", "old content that is longer");
  {
    ScriptStream stream(testing::SystemFiles().CreateOutputFile(path));
    stream.Write("new");
  }
  EXPECT_EQ(ReadFileBytes(path), "new");
}

TEST(TextStreamTest, AnOutputFileInAMissingFolderCannotBeCreated) {
  TempDir dir;
  EXPECT_EQ(testing::SystemFiles().CreateOutputFile((dir.path() / "missing" / "out.nsh").string()),
            nullptr);
}

}  // namespace
}  // namespace kalvoren
