// The warnings about data beyond what a standard NSIS build takes, and about
// names longer than the registry takes, from a REG section and from a live
// key.
#include "script/value_notes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "regfile/commands/reg_entry_converter.h"
#include "regfile/reading/reg_line_reader.h"
#include "registry/memory_registry.h"
#include "registry/registry_converter.h"
#include "test_support.h"

namespace kalvoren {
namespace {

using testing::CapturedStreams;

// The argument is the string as the script spells it: the quotes around it do not count and an
// escape counts as one character, so the third row is $$, 1, a space, $\", a space, $\r, $\n and
// $\t, 8 in all. A constant counts as spelled, not as the path it becomes: 13 for $PROGRAMFILES
// and 4 for \App give 17.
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
  // Each row separates units from bytes: four Cyrillic letters are 8 bytes but 4 units. In the
  // last row the character beyond U+FFFF gives 2, the space and the letter 1 each, so 4, where
  // counting code points would give 3.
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

struct Converted {
  std::string script;
  std::string messages;
};

// Runs one value line through reader and converter under a fixed key K, which the expected texts
// below rely on. Typed text is set to UTF-16, so hex(2) data must be spelled as two-byte units, as
// Utf16Hex does. Both streams are read only after Finish.
Converted RegConvert(const std::string& line, PluginUse plugin) {
  CapturedStreams streams;
  RunContext run{streams.messages, {}, RegistryView::Default, ShellContext::Off, plugin};
  RegEntryConverter converter(run, streams.script);
  converter.SetTypedText(DataText::Utf16);
  SkippedLines skipped;
  RegLineReader reader(converter, run.text.text, skipped);
  reader.Line("[HKEY_CURRENT_USER\\K]", LineLoss::Kept);
  reader.Line(line, LineLoss::Kept);
  reader.Finish();
  return {testing::WithoutPluginMacros(streams.Script()), streams.Messages()};
}

// Gives that many zero bytes as a REG file lists them, with commas only between them: Hex(3) is
// "00,00,00".
std::string Hex(std::size_t bytes) {
  std::string hex;
  for (std::size_t i = 0; i < bytes; ++i) hex += i == 0 ? "00" : ",00";
  return hex;
}

// Low byte first and a high byte that is always 00, so "AB" becomes "41,00,42,00"; this is right
// only for characters up to U+00FF. No NUL is added: the caller appends ",00,00" itself.
std::string Utf16Hex(std::string_view text) {
  std::string hex;
  for (const char c : text) {
    if (!hex.empty()) hex += ',';
    hex += "0123456789abcdef"[static_cast<unsigned char>(c) >> 4];
    hex += "0123456789abcdef"[c & 0xF];
    hex += ",00";
  }
  return hex;
}

// The warnings and guards name the value under `root`.
std::string StringWarning(std::string_view root, std::string_view name, std::size_t characters) {
  return "Warning:\r\n\t" + std::string(root) + "\\K, value \"" + std::string(name) +
         "\": a string of " + std::to_string(characters) +
         " characters; an installer of a standard NSIS build writes only the first 1023 (8191 "
         "with large strings)\r\n";
}
std::string DataWarning(std::string_view root, std::string_view name, std::size_t bytes) {
  return "Warning:\r\n\t" + std::string(root) + "\\K, value \"" + std::string(name) +
         "\": " + std::to_string(bytes) +
         " bytes of data; makensis of a standard NSIS build refuses more than 3072 (24576 with "
         "large strings)\r\n";
}
// The length needed is one more than the characters, as NSIS_MAX_STRLEN has to cover the closing
// NUL too: a string of 1024 needs 1025, so a makensis with 1024 stops at the !error. The quotes
// around the value name are spelled $\" because they stand inside the quoted !error text.
std::string StringGuard(std::string_view root, std::string_view name, std::size_t characters) {
  const std::string needed = std::to_string(characters + 1);
  return "!if ${NSIS_MAX_STRLEN} < " + needed + "\r\n!error \"" + std::string(root) +
         "\\K, value $\\\"" + std::string(name) + "$\\\": a string of " +
         std::to_string(characters) +
         " characters, which an installer keeps whole only when makensis has NSIS_MAX_STRLEN " +
         needed +
         " or more (this one has ${NSIS_MAX_STRLEN}); convert without -noplugin to install "
         "it\"\r\n!endif\r\n";
}
// Three bytes of data are reckoned for each unit of NSIS_MAX_STRLEN, rounded up: 3072 bytes need
// 1024, 3073 need (3073 + 2) / 3 = 1025, and 5000 need 1667.
std::string DataGuard(std::string_view root, std::string_view name, std::size_t bytes) {
  const std::string needed = std::to_string((bytes + 2) / 3);
  return "!if ${NSIS_MAX_STRLEN} < " + needed + "\r\n!error \"" + std::string(root) +
         "\\K, value $\\\"" + std::string(name) + "$\\\": " + std::to_string(bytes) +
         " bytes of data, which makensis takes only with NSIS_MAX_STRLEN " + needed +
         " or more (this one has ${NSIS_MAX_STRLEN}); convert without -noplugin to install "
         "it\"\r\n!endif\r\n";
}

// The root as the REG line spells it. The live-key test passes "HKCU" instead, since messages and
// guards repeat the spelling the conversion was given.
constexpr std::string_view kReg = "HKEY_CURRENT_USER";

// Data over what a standard makensis takes goes through the plug-in, without
// a warning. With the plug-in off, NSIS's own line is written with a warning
// that names the value and the limit, and a guard stops a makensis whose
// strings are too short for it: before a line makensis would refuse, after
// one that the installer would cut.
TEST(LimitsTest, DataOverTheLimitsGoesThroughThePluginOrIsGuarded) {
  // The shortest string over the limit: 1023 letters and a "$" make 1024 characters. The script
  // doubles the "$", so string_line holds 1025 characters between its quotes, yet warning and
  // guard must still say 1024.
  const std::string long_string = "\"s\"=\"" + std::string(1023, 'x') + "$\"";
  const std::string string_line =
      "WriteRegStr HKEY_CURRENT_USER \"K\" \"s\" \"" + std::string(1023, 'x') + "$$\"\r\n";
  // The expected off_script is compared whole, so it also pins where the guard stands. An empty
  // one means the row is checked with the plug-in only, as for the expandable string of 1100
  // characters.
  const struct {
    std::string line;
    bool through_plugin;  // with the plug-in
    std::string off_script;
    std::string off_messages;
  } cases[] = {
      {"\"s\"=\"" + std::string(1023, 'x') + "\"", false,
       "WriteRegStr HKEY_CURRENT_USER \"K\" \"s\" \"" + std::string(1023, 'x') + "\"\r\n", ""},
      {long_string, true, string_line + StringGuard(kReg, "s", 1024),
       StringWarning(kReg, "s", 1024)},
      // Escapes count as the one character they stand for.
      {"\"s\"=\"" + std::string(1022, '$') + "\"", false,
       "WriteRegStr HKEY_CURRENT_USER \"K\" \"s\" \"" + std::string(2044, '$') + "\"\r\n", ""},
      {"\"e\"=hex(2):" + Utf16Hex(std::string(1100, 'A')) + ",00,00", true, "", ""},
      {"\"b\"=hex:" + Hex(3072), false,
       "WriteRegBin HKEY_CURRENT_USER \"K\" \"b\" " + std::string(6144, '0') + "\r\n", ""},
      {"\"b\"=hex:" + Hex(3073), true,
       DataGuard(kReg, "b", 3073) + "WriteRegBin HKEY_CURRENT_USER \"K\" \"b\" " +
           std::string(6146, '0') + "\r\n",
       DataWarning(kReg, "b", 3073)},
      {"\"n\"=hex(0):" + Hex(3073), true,
       DataGuard(kReg, "n", 3073) + "WriteRegNone HKEY_CURRENT_USER \"K\" \"n\" " +
           std::string(6146, '0') + "\r\n",
       DataWarning(kReg, "n", 3073)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 12));
    // With the plug-in on, no row may give a message, whichever way its value is written; only the
    // start of the script tells the two ways apart.
    const Converted used = RegConvert(c.line, PluginUse::Used);
    EXPECT_EQ(used.messages, "");
    EXPECT_EQ(used.script.starts_with("!insertmacro KalvorenRegBegin "), c.through_plugin)
        << used.script.substr(0, 200);
    if (c.off_script.empty()) continue;
    const Converted off = RegConvert(c.line, PluginUse::Off);
    EXPECT_EQ(off.script, c.off_script);
    EXPECT_EQ(off.messages, c.off_messages);
  }
}

// Both values are well over their limits, 1500 characters against 1023 and 5000 bytes against
// 3072, and come from a registry instead of a REG line. The warnings and guards must read the same
// but for the root.
TEST(LimitsTest, LiveValuesAlike) {
  MemoryRegistry registry;
  registry.SetString(RootKey::CurrentUser, "K", "Long", std::string(1500, 'x'));
  registry.SetValue(RootKey::CurrentUser, "K", "Blob", 3, std::string(5000, '\1'));
  for (const PluginUse plugin : {PluginUse::Used, PluginUse::Off}) {
    SCOPED_TRACE(plugin == PluginUse::Used ? "plug-in" : "no plug-in");
    CapturedStreams streams;
    RunContext run{streams.messages, {}, RegistryView::Default, ShellContext::Off, plugin};
    ASSERT_EQ(ConvertRegistryKey(run, registry, streams.script, RecurseSubkeys::No, "K", "HKCU",
                                 RootKey::CurrentUser),
              RegistryStatus::Converted);
    const std::string script = streams.Script();
    if (plugin == PluginUse::Used) {
      EXPECT_EQ(streams.Messages(), "");
      // The macro line ends with the value's type, 1 for the string and 3 for the binary data, so
      // finding both shows that each value went through the plug-in with its type kept.
      EXPECT_NE(script.find("!insertmacro KalvorenRegEnd HKCU \"K\" \"Long\" 1\r\n"),
                std::string::npos);
      EXPECT_NE(script.find("!insertmacro KalvorenRegEnd HKCU \"K\" \"Blob\" 3\r\n"),
                std::string::npos);
    } else {
      EXPECT_EQ(streams.Messages(),
                StringWarning("HKCU", "Long", 1500) + DataWarning("HKCU", "Blob", 5000));
      // One search pins the order: the leading quote and line break end the WriteRegStr line, the
      // string's guard follows it at once, and the data's guard comes directly before its
      // WriteRegBin. The data itself is matched only as far as its first two bytes.
      EXPECT_NE(
          script.find("\"\r\n" + StringGuard("HKCU", "Long", 1500) +
                      DataGuard("HKCU", "Blob", 5000) + "WriteRegBin HKCU \"K\" \"Blob\" 0101"),
          std::string::npos);
    }
  }
}

// Adds the quotes and escapes nothing, so a caller whose name holds a backslash has to write it
// doubled, as the last row below does.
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
  // Each name is one character over its limit, 256 against 255 and 16384 against 16383, while the
  // first row of the table sits exactly at both. That row also nests two key names of 255, which
  // shows that the limit holds for each name and not for the whole path.
  const std::string long_key(256, 'k');
  const std::string long_name(16384, 'n');
  // The path given here ends with the long name itself: for a section A\<long>\B the warning stops
  // before \B.
  const auto key_warning = [](const std::string& path, std::size_t characters) {
    return "Warning:\r\n\tHKEY_CURRENT_USER\\" + path + ": a key name of " +
           std::to_string(characters) +
           " characters; the registry takes at most 255, so the installer cannot create the key "
           "or any key below it\r\n";
  };
  const std::string name_warning =
      "Warning:\r\n\tHKEY_CURRENT_USER\\K, value \"" + long_name +
      "\": a value name of 16384 characters; the registry takes at most 16383, so the installer "
      "cannot write the value\r\n";
  const struct {
    const char* what;
    // Sections are read in this order by one converter. In the row with a sibling, the third name
    // begins with the whole of the first long one and must still be named, so comparing the start
    // of the path without regard to where a name ends would lose its warning.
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
       {"HKEY_CURRENT_USER\\A\\" + long_key, "HKEY_CURRENT_USER\\A\\" + long_key + "\\B",
        "HKEY_CURRENT_USER\\A\\" + long_key + "x"},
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
    // Made once for each row, outside the loop over sections: what has already been named has to
    // last from one section to the next, but must not reach the next row, where the same long
    // names come again.
    RegEntryConverter converter(run, streams.script);
    SkippedLines skipped;
    RegLineReader reader(converter, run.text.text, skipped);
    for (const std::string& section : c.sections) {
      reader.Line("[" + section + "]", LineLoss::Kept);
      // Compares addresses, not texts, so the value line goes under the last section even if an
      // earlier one were spelled the same. This works only while the loop takes the sections by
      // reference.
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
  // 400 bytes but 200 units, so a count of bytes would wrongly pass 255.
  std::string cyrillic;
  for (int i = 0; i < 200; ++i) cyrillic += "\xD0\xA6";
  EXPECT_EQ(Utf16Length(cyrillic, TextEncoding::Utf8), 200u);
  // 512 bytes and 128 code points but 256 units, one over the limit, so a count of code points
  // would miss it.
  std::string faces;
  for (int i = 0; i < 128; ++i) faces += "\xF0\x9F\x98\x80";
  EXPECT_EQ(Utf16Length(faces, TextEncoding::Utf8), 256u);

  CapturedStreams streams;
  KeyNameNotes notes;
  // The short key "A" before the name must not add to the count: the message checked below says
  // 256, not 258. The messages are empty after this first call, so what is found later comes from
  // the second.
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
  // A subkey below the long key, with a short name of its own, must add no warning: the whole
  // message text is compared, and it holds one for the long key and then one for the long value
  // name.
  registry.SetString(RootKey::CurrentUser, "K\\" + long_key + "\\Below", "w", "x");
  CapturedStreams streams;
  RunContext run{streams.messages, {}};
  // The conversion starts at K, so both values are reached only with RecurseSubkeys::Yes.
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
