// The warnings about data beyond what a standard NSIS build takes, from a
// REG section and from a live key.
#include "script/value_notes.h"

#include <gtest/gtest.h>

#include <string>

#include "regfile/reg_entry_converter.h"
#include "regfile/reg_line_reader.h"
#include "registry/memory_registry.h"
#include "registry/registry_converter.h"
#include "test_support.h"

namespace kalvoren {
namespace {

using testing::CapturedStreams;

TEST(InstalledLengthTest, CountsWhatTheInstallerGets) {
  const struct {
    const char* qvalue;
    std::size_t characters;
  } cases[] = {
      {R"("")", 0},
      {R"("abc")", 3},
      {R"("$$1 $\" $\r$\n$\t")", 8},
      {R"("a${U+000B}b")", 3},
      {R"("$PROGRAMFILES\App")", 17},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.qvalue);
    EXPECT_EQ(InstalledLength(c.qvalue, TextEncoding::Ansi), c.characters);
  }
}

// A Unicode installer holds UTF-16: a character beyond U+FFFF takes two
// units of its string, every other character one, whatever its UTF-8 bytes.
TEST(InstalledLengthTest, CountsUtf16UnitsInUtf8Text) {
  const struct {
    const char* qvalue;
    std::size_t characters;
  } cases[] = {
      {"\"caf\xC3\xA9\"", 4},
      {"\"\xD0\xA6\xD0\xB2\xD0\xB5\xD1\x82\"", 4},
      {"\"\xE4\xB8\xAD$$\"", 2},
      {"\"\xF0\x9F\x98\x80 a\"", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.qvalue);
    EXPECT_EQ(InstalledLength(c.qvalue, TextEncoding::Utf8), c.characters);
  }
}

std::string RegWarnings(const std::string& line) {
  CapturedStreams streams;
  RunContext run{streams.messages, {}};
  RegEntryConverter converter(run, streams.script);
  converter.SetTypedText(DataText::Utf16);
  SkippedLines skipped;
  RegLineReader reader(converter, run.text.text, skipped);
  reader.Line("[HKEY_CURRENT_USER\\K]", LineLoss::Kept);
  reader.Line(line, LineLoss::Kept);
  reader.Finish();
  return streams.Messages();
}

std::string Hex(std::size_t bytes) {
  std::string hex;
  for (std::size_t i = 0; i < bytes; ++i) hex += i == 0 ? "00" : ",00";
  return hex;
}

TEST(LimitWarningsTest, NameTheValueAndTheLimitOnlyBeyondIt) {
  const std::string string_warning =
      "Warning:\r\n\tHKEY_CURRENT_USER\\K, value \"s\": a string of 1024 characters; an installer "
      "of a "
      "standard NSIS build writes only the first 1023 (8191 with large strings)\r\n";
  const std::string data_warning =
      "Warning:\r\n\tHKEY_CURRENT_USER\\K, value \"b\": 3073 bytes of data; makensis of a standard "
      "NSIS build "
      "refuses more than 3072 (24576 with large strings)\r\n";
  const struct {
    std::string line;
    std::string messages;
  } cases[] = {
      {"\"s\"=\"" + std::string(1023, 'x') + "\"", ""},
      {"\"s\"=\"" + std::string(1023, 'x') + "$\"", string_warning},
      // Escapes count as the one character they stand for.
      {"\"s\"=\"" + std::string(1022, '$') + "\"", ""},
      {"\"b\"=hex:" + Hex(3072), ""},
      {"\"b\"=hex:" + Hex(3073), data_warning},
      {"\"b\"=hex(0):" + Hex(3073), data_warning},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 12));
    EXPECT_EQ(RegWarnings(c.line), c.messages);
  }
}

TEST(LimitWarningsTest, LiveValuesGetThemToo) {
  MemoryRegistry registry;
  registry.SetString(RootKey::CurrentUser, "K", "Long", std::string(1500, 'x'));
  registry.SetValue(RootKey::CurrentUser, "K", "Blob", 3, std::string(5000, '\1'));
  CapturedStreams streams;
  RunContext run{streams.messages, {}};
  ASSERT_EQ(ConvertRegistryKey(run, registry, streams.script, RecurseSubkeys::No, "K", "HKCU",
                               RootKey::CurrentUser),
            RegistryStatus::Converted);
  EXPECT_EQ(streams.Messages(),
            "Warning:\r\n\tHKCU\\K, value \"Long\": a string of 1500 characters; an installer of a "
            "standard NSIS build writes only the first 1023 (8191 with large strings)\r\n"
            "Warning:\r\n\tHKCU\\K, value \"Blob\": 5000 bytes of data; makensis of a standard "
            "NSIS build refuses more than 3072 (24576 with large strings)\r\n");
}

}  // namespace
}  // namespace kalvoren
