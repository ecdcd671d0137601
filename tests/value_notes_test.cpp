// The warnings about data beyond what a standard NSIS build takes, and about
// names longer than the registry takes, from a REG section and from a live
// key.
#include "script/value_notes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

std::string Quoted(std::string text) {
  text.insert(text.begin(), '"');
  text.push_back('"');
  return text;
}

// The registry takes key names of 255 characters and value names of 16,383:
// a longer one gets a warning that names it, counted in UTF-16 units. A long
// key name is named once, not again for each key below it; the next long
// name is named again.
TEST(NameLimitTest, KeyAndValueNamesLongerThanTheRegistryTakesAreNamed) {
  const std::string long_key(256, 'k');
  const std::string long_name(16384, 'n');
  const auto key_warning = [](const std::string& path, std::size_t characters) {
    return "Warning:\r\n\tHKEY_CURRENT_USER\\" + path + ": a key name of " + std::to_string(characters) +
           " characters; the registry takes at most 255, so the installer cannot create the key "
           "or any key below it\r\n";
  };
  const std::string name_warning =
      "Warning:\r\n\tHKEY_CURRENT_USER\\K, value \"" + long_name +
      "\": a value name of 16384 characters; the registry takes at most 16383, so the installer "
      "cannot write the value\r\n";
  const struct {
    const char* what;
    std::vector<std::string> sections;
    std::string line;  // in the last section
    std::string messages;
  } cases[] = {
      {"names at the limits",
       {"HKEY_CURRENT_USER\\" + std::string(255, 'k') + "\\" + std::string(255, 'l')},
       Quoted(std::string(16383, 'n')) + "=\"v\"",
       ""},
      {"a long key name",
       {"HKEY_CURRENT_USER\\A\\" + long_key + "\\B"},
       "@=\"v\"",
       key_warning("A\\" + long_key, 256)},
      {"its subkeys, then a sibling with a long name",
       {"HKEY_CURRENT_USER\\A\\" + long_key, "HKEY_CURRENT_USER\\A\\" + long_key + "\\B", "HKEY_CURRENT_USER\\A\\" + long_key + "x"},
       "@=\"v\"",
       key_warning("A\\" + long_key, 256) + key_warning("A\\" + long_key + "x", 257)},
      {"a deletion of a key with a long name",
       {"-HKEY_CURRENT_USER\\" + long_key},
       "@=\"v\"",
       key_warning(long_key, 256)},
      {"a long value name", {"HKEY_CURRENT_USER\\K"}, "\"" + long_name + "\"=\"v\"", name_warning},
      // An escape is one character.
      {"escapes in a value name",
       {"HKEY_CURRENT_USER\\K"},
       Quoted(std::string(16382, 'n') + "\\\\") + "=\"v\"",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CapturedStreams streams;
    RunContext run{streams.messages, {}};
    RegEntryConverter converter(run, streams.script);
    SkippedLines skipped;
    RegLineReader reader(converter, run.text.text, skipped);
    for (const std::string& section : c.sections) {
      reader.Line("[" + section + "]", LineLoss::Kept);
      if (&section == &c.sections.back()) reader.Line(c.line, LineLoss::Kept);
    }
    reader.Finish();
    EXPECT_EQ(streams.Messages(), c.messages);
  }
}

TEST(NameLimitTest, CharactersCountAsTheirUtf16Units) {
  // Two bytes a character in UTF-8, one unit each: 200 characters are no
  // long name; four bytes a character, two units each: 128 characters are.
  EXPECT_EQ(Utf16Length(std::string(200, '\xD0') + "", TextEncoding::Ansi), 200u);
  std::string cyrillic;
  for (int i = 0; i < 200; ++i) cyrillic += "\xD0\xA6";
  EXPECT_EQ(Utf16Length(cyrillic, TextEncoding::Utf8), 200u);
  std::string faces;
  for (int i = 0; i < 128; ++i) faces += "\xF0\x9F\x98\x80";
  EXPECT_EQ(Utf16Length(faces, TextEncoding::Utf8), 256u);

  CapturedStreams streams;
  KeyNameNotes notes;
  notes.CheckKey(streams.messages, "HKCU", "A\\" + cyrillic, TextEncoding::Utf8);
  EXPECT_EQ(streams.Messages(), "");
  notes.CheckKey(streams.messages, "HKCU", "A\\" + faces, TextEncoding::Utf8);
  EXPECT_NE(streams.Messages().find("a key name of 256 characters"), std::string::npos);
}

TEST(NameLimitTest, LiveKeysAndValuesGetThemToo) {
  const std::string long_key(300, 'k');
  const std::string long_name(16400, 'n');
  MemoryRegistry registry;
  registry.SetString(RootKey::CurrentUser, "K\\" + long_key, long_name, "v");
  registry.SetString(RootKey::CurrentUser, "K\\" + long_key + "\\Below", "w", "x");
  CapturedStreams streams;
  RunContext run{streams.messages, {}};
  ASSERT_EQ(ConvertRegistryKey(run, registry, streams.script, RecurseSubkeys::Yes, "K", "HKCU",
                               RootKey::CurrentUser),
            RegistryStatus::Converted);
  EXPECT_EQ(streams.Messages(),
            "Warning:\r\n\tHKCU\\K\\" + long_key +
                ": a key name of 300 characters; the registry takes at most 255, so the "
                "installer cannot create the key or any key below it\r\n"
                "Warning:\r\n\tHKCU\\K\\" +
                long_key + ", value \"" + long_name +
                "\": a value name of 16400 characters; the registry takes at most 16383, so the "
                "installer cannot write the value\r\n");
}

}  // namespace
}  // namespace kalvoren
