// The registry of a Wine prefix, read from small prefixes under
// data/wineprefix: each case converts a key of the loaded registry and
// compares the lines written (without the banners) and the messages.
#include "registry/wine_prefix_registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "registry/registry_converter.h"
#include "registry/wine_registry_file.h"
#include "test_support.h"

namespace kalvoren {
namespace {

using namespace std::string_view_literals;
using testing::CapturedStreams;
using testing::Crlf;
using testing::TempDir;

std::string Prefix(std::string_view name) {
  return std::string(KALVOREN_TEST_DATA "/wineprefix/") + std::string(name);
}

struct Conversion {
  int status = -1;
  std::string lines;  // the script between the banners, with "\n" line ends
  std::string messages;
};

Conversion Convert(Registry& registry, RootKey root, std::string_view root_text,
                   std::string_view key, RecurseSubkeys recurse = RecurseSubkeys::No) {
  CapturedStreams streams;
  RunContext run{streams.messages, {}};
  Conversion result;
  result.status = static_cast<int>(
      ConvertRegistryKey(run, registry, streams.script, recurse, key, root_text, root));
  std::string script = testing::WithoutPluginMacros(streams.Script());
  for (std::size_t at = script.find('\r'); at != std::string::npos; at = script.find('\r', at)) {
    script.erase(at, 1);
  }
  // The lines of the begin banner end with a blank line; the end banner
  // begins with one.
  const std::size_t begin = script.find("\n\n");
  const std::size_t end = script.rfind("\n\n");
  if (begin != std::string::npos && end > begin)
    result.lines = script.substr(begin + 2, end - begin - 1);
  result.messages = streams.Messages();
  return result;
}

TEST(WinePrefixRegistryTest, ValueFormsBecomeTheirTypes) {
  const auto registry =
      LoadWinePrefixRegistry(testing::SystemFiles(), Prefix("forms"), TextEncoding::Ansi);
  const Conversion forms = Convert(*registry, RootKey::LocalMachine, "HKLM", R"(Software\Forms)");
  EXPECT_EQ(forms.status, 0);
  // str(7) is a multi-string, written as the file holds it; hex(b) has no
  // command and is written through the plug-in; "\xE9" is the e with acute
  // accent that hex(2) holds in UTF-16.
  EXPECT_EQ(forms.lines, R"(WriteRegStr HKLM "Software\Forms" "" "default"
WriteRegBin HKLM "Software\Forms" "Binary" 000f107f80ff
WriteRegDWORD HKLM "Software\Forms" "Dword" 0xff10
WriteRegStr HKLM "Software\Forms" "Empty" ""
WriteRegBin HKLM "Software\Forms" "Empty binary" ""
WriteRegExpandStr HKLM "Software\Forms" "Expand" "%SystemRoot%\x"
WriteRegExpandStr HKLM "Software\Forms" "Expand as bytes" "A)"
                         "\xE9"
                         R"("
WriteRegBin HKLM "Software\Forms" "Long" 0102030405
WriteRegMultiStr /REGEDIT5 HKLM "Software\Forms" "Multi" 61000000620000000000
WriteRegStr HKLM "Software\Forms" "Plain" "text"
!insertmacro KalvorenReg HKLM "Software\Forms" "Qword" 11 8 "l1"
WriteRegStr HKLM "Software\Forms" "Str" "also text"
)");
  EXPECT_EQ(forms.messages, "");
}

// A key of HKEY_LOCAL_MACHINE of the "forms" prefix, open for reading.
struct OpenedKey {
  explicit OpenedKey(std::string_view path) {
    accessor->SetRoot(RootKey::LocalMachine);
    opened = accessor->OpenKey(path);
  }
  std::unique_ptr<MemoryRegistry> registry =
      LoadWinePrefixRegistry(testing::SystemFiles(), Prefix("forms"), TextEncoding::Ansi);
  std::unique_ptr<RegistryAccessor> accessor = registry->CreateAccessor(kKeyRead);
  bool opened = false;
};

// Data as the ANSI registry functions return it: strings in the code page
// with their terminating NUL, whichever way the file spells them; and as the
// file stores it, text in UTF-16LE.
TEST(WinePrefixRegistryTest, StoredDataIsWhatTheAnsiFunctionsReturn) {
  const OpenedKey key(R"(Software\Forms)");
  ASSERT_TRUE(key.opened);
  RegistryAccessor* const accessor = key.accessor.get();
  struct Case {
    std::string_view name;
    ValueKind kind;
    std::string_view bytes;
    std::string_view stored;
  };
  const Case cases[] = {
      {"Plain", ValueKind::String, "text\0"sv, "t\0e\0x\0t\0\0\0"sv},
      {"Empty", ValueKind::String, "\0"sv, "\0\0"sv},
      {"Expand as bytes", ValueKind::ExpandString, "A\xE9\0"sv, "A\0\xE9\0\0\0"sv},
      {"Multi", ValueKind::MultiString, "a\0b\0\0"sv, "a\0\0\0b\0\0\0\0\0"sv},
      {"Qword", ValueKind::Unknown, "\x01\0\0\0\0\0\0\0"sv, "\x01\0\0\0\0\0\0\0"sv},
      {"Dword", ValueKind::Integer, "\x10\xff\0\0"sv, "\x10\xff\0\0"sv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    std::vector<unsigned char> stored;
    ASSERT_TRUE(accessor->ReadStoredData(c.name, stored).has_value());
    EXPECT_EQ(std::string(stored.begin(), stored.end()), c.stored);
    const auto info = accessor->GetDataInfo(c.name);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->kind, c.kind);
    EXPECT_EQ(info->size, c.bytes.size());
    if (c.kind == ValueKind::Unknown || c.kind == ValueKind::MultiString) {
      std::string bytes(c.bytes.size(), '\0');
      EXPECT_EQ(accessor->ReadBinary(c.name, reinterpret_cast<unsigned char*>(bytes.data()),
                                     bytes.size()),
                c.bytes.size());
      EXPECT_EQ(bytes, c.bytes);
    } else if (c.kind != ValueKind::Integer) {
      EXPECT_EQ(accessor->ReadString(c.name), c.bytes.substr(0, c.bytes.find('\0')));
    }
  }
}

TEST(WinePrefixRegistryTest, EscapesOfNamesAndStrings) {
  const OpenedKey key(R"(Software\Escapes)");
  ASSERT_TRUE(key.opened);
  RegistryAccessor* const accessor = key.accessor.get();
  struct Case {
    std::string_view name;
    std::string_view text;
  };
  const Case cases[] = {
      {"Controls", "tab\there\nline\rcr\a\b\x1b\f\v"},
      {"Hex", "caf\xe9 \x80"},  // \x with fewer than four digits; the euro sign
      {"Hex of four digits",
       "\xe9"
       "a"},          // a fifth hexadecimal digit is text
      {"Lost", "?"},  // a character the code page lacks
      // "Lost ? in a name" cannot be read by that spelling: not listed.
      {"Nul", "ab"},  // the data goes on after the NUL
      {"Octal", "A0x"},
      {"Quote \"q\" $1", R"(back\slash)"},
      {"Surrogates", "??"},  // one "?" for each unit of the pair
      {"UTF-8", "\xe9"},     // raw bytes of the file are UTF-8
  };
  const std::vector<std::string> names = accessor->GetValueNames();
  ASSERT_EQ(names.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(std::string(cases[i].name));
    EXPECT_EQ(names[i], cases[i].name);
    EXPECT_EQ(accessor->ReadString(cases[i].name), cases[i].text);
  }
  EXPECT_EQ(accessor->GetDataInfo("Nul")->size, 6u);
}

TEST(WinePrefixRegistryTest, KeyNamesWithEscapesAndSubkeysInFileOrder) {
  const auto registry =
      LoadWinePrefixRegistry(testing::SystemFiles(), Prefix("forms"), TextEncoding::Ansi);
  const Conversion keys =
      Convert(*registry, RootKey::LocalMachine, "HKLM", R"(Software\Keys)", RecurseSubkeys::Yes);
  // A key whose name the code page cannot spell is listed as "Lost ?", and
  // that spelling opens nothing.
  EXPECT_EQ(keys.status, 0);
  EXPECT_EQ(keys.lines, testing::NewKey("HKLM", R"(Software\Keys\Bracket][ and $$ $\"quote$\")") +
                            R"(WriteRegDWORD HKLM "Software\Keys\Plain\Inner" "x" 0x1
)");
  EXPECT_EQ(keys.messages, Crlf("Error:\n\tRegistry error\n"));
}

TEST(WinePrefixRegistryTest, ALinkKeyOpensWhatItsTargetHolds) {
  const auto registry =
      LoadWinePrefixRegistry(testing::SystemFiles(), Prefix("forms"), TextEncoding::Ansi);
  const Conversion link =
      Convert(*registry, RootKey::LocalMachine, "HKLM", R"(Software\Link)", RecurseSubkeys::Yes);
  EXPECT_EQ(link.lines, R"(WriteRegStr HKLM "Software\Link" "In target" "t"
WriteRegStr HKLM "Software\Link\Below" "Deeper" "d"
)");
}

TEST(WinePrefixRegistryTest, ClassesRootMergesMachineAndUserClassesWithTheUserWinning) {
  const auto registry =
      LoadWinePrefixRegistry(testing::SystemFiles(), Prefix("forms"), TextEncoding::Ansi);
  const Conversion classes =
      Convert(*registry, RootKey::ClassesRoot, "HKCR", "", RecurseSubkeys::Yes);
  EXPECT_EQ(classes.status, 0);
  EXPECT_EQ(classes.lines, R"(WriteRegStr HKCR "\.both" "" "user"
WriteRegStr HKCR "\.both" "Only machine" "m"
WriteRegStr HKCR "\.both" "Only user" "u"
WriteRegStr HKCR "\.cat" "" "u"
WriteRegStr HKCR "\.machine" "" "m"
)");
  // Each Software\Classes key itself keeps only its own.
  EXPECT_EQ(Convert(*registry, RootKey::LocalMachine, "HKLM", R"(Software\Classes\.both)").lines,
            R"(WriteRegStr HKLM "Software\Classes\.both" "" "machine"
WriteRegStr HKLM "Software\Classes\.both" "Only machine" "m"
)");
}

TEST(WinePrefixRegistryTest, UsersHoldsTheDefaultUserAndTheUserNamedByUserReg) {
  const auto registry =
      LoadWinePrefixRegistry(testing::SystemFiles(), Prefix("forms"), TextEncoding::Ansi);
  const Conversion users = Convert(*registry, RootKey::Users, "HKU", "", RecurseSubkeys::Yes);
  EXPECT_EQ(users.lines, R"(WriteRegStr HKU "\.Default\Control Panel\Desktop" "Wallpaper" ""
WriteRegExpandStr HKU "\S-1-5-21-0-0-0-1000\Environment" "TEMP" "%USERPROFILE%\Temp"
WriteRegStr HKU "\S-1-5-21-0-0-0-1000\Software\Classes\.both" "" "user"
WriteRegStr HKU "\S-1-5-21-0-0-0-1000\Software\Classes\.both" "Only user" "u"
WriteRegStr HKU "\S-1-5-21-0-0-0-1000\Software\Classes\.cat" "" "u"
)");
  EXPECT_EQ(Convert(*registry, RootKey::CurrentUser, "HKCU", "Environment").lines,
            R"(WriteRegExpandStr HKCU "Environment" "TEMP" "%USERPROFILE%\Temp"
)");
}

// Lines that cannot be read are passed over; a key line that cannot be read
// takes its values with it, and a file with another header gives nothing.
TEST(WinePrefixRegistryTest, MalformedFilesProvideWhatTheyCanAndNeverMore) {
  const auto registry =
      LoadWinePrefixRegistry(testing::SystemFiles(), Prefix("malformed"), TextEncoding::Ansi);
  struct Case {
    RootKey root;
    std::string_view key;
    int status;
    std::string_view lines;
  };
  const Case cases[] = {
      {RootKey::LocalMachine, R"(Software\Good)", 0,
       "WriteRegStr HKLM \"Software\\Good\" \"Before\" \"kept\"\n"
       "WriteRegStr HKLM \"Software\\Good\" \"After\" \"kept too\"\n"},
      {RootKey::LocalMachine, R"(Software\After)", 0,
       "WriteRegStr HKLM \"Software\\After\" \"Fine\" \"yes\"\n"},
      {RootKey::LocalMachine, R"(Software\Broken)", 2, ""},
      {RootKey::CurrentUser, "Environment", 2, ""},
      {RootKey::Users, R"(.Default\Control Panel)", 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key));
    const Conversion result = Convert(*registry, c.root, "HKLM", c.key);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.lines, c.lines);
    EXPECT_EQ(result.messages, c.status == 0 ? "" : Crlf("Error:\n\tRegistry error\n"));
  }
  EXPECT_EQ(RegistryWindowsFolder(*registry), "");
}

// Files the fuzzer made: a base-key line after a key line is a comment, so
// the keys stay where the file began them and HKEY_USERS gains no user; a
// NUL in a key name leaves the key unopenable, a NUL in a value name leaves
// the value unlisted, and a NUL in string data ends the string's text, the
// data going on after it.
TEST(WinePrefixRegistryTest, LateBaseLinesAndNulsInNamesAreHandledAsWineListsThem) {
  struct Case {
    std::string_view prefix;
    RootKey root;
    std::string_view root_text;
    std::string_view key;
    int status;
    std::string_view lines;
    std::string_view messages;
  };
  const Case cases[] = {
      {"relative_to_after_key", RootKey::CurrentUser, "HKCU", "Software", 0,
       "WriteRegStr HKCU \"Software\\A\" \"v\" \"1\"\n", ""},
      {"relative_to_after_key", RootKey::Users, "HKU", "S-1-5-21-0-0-0-1000", 2, "",
       "Error:\n\tRegistry error\n"},
      {"nul_bytes", RootKey::CurrentUser, "HKCU", "Software", 0,
       "!ifdef NSIS_UNICODE\n"
       "!insertmacro KalvorenReg HKCU \"Software\\Values\" \"s\" 1 8 \"l0x7900000078\"\n"
       "!else\n"
       "!insertmacro KalvorenReg HKCU \"Software\\Values\" \"s\" 1 4 \"&i4 0x790078\"\n"
       "!endif\n",
       "Error:\n\tRegistry error\n"},
      {"nul_bytes", RootKey::CurrentUser, "HKCU", "Software\\Con?rol", 2, "",
       "Error:\n\tRegistry error\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.prefix) + " " + std::string(c.key));
    const auto registry = LoadWinePrefixRegistry(
        testing::SystemFiles(),
        std::string(KALVOREN_TEST_DATA "/wine_prefix_findings/") + std::string(c.prefix),
        TextEncoding::Ansi);
    const Conversion result = Convert(*registry, c.root, c.root_text, c.key, RecurseSubkeys::Yes);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.lines, c.lines);
    EXPECT_EQ(result.messages, Crlf(c.messages));
  }
}

TEST(WinePrefixRegistryTest, MissingFilesProvideNoKeys) {
  const auto registry =
      LoadWinePrefixRegistry(testing::SystemFiles(), Prefix("missing"), TextEncoding::Ansi);
  EXPECT_EQ(Convert(*registry, RootKey::LocalMachine, "HKLM", R"(Software\Only)").lines,
            "WriteRegStr HKLM \"Software\\Only\" \"Here\" \"yes\"\n");
  const Conversion user = Convert(*registry, RootKey::CurrentUser, "HKCU", "Environment");
  EXPECT_EQ(user.status, 2);
  EXPECT_EQ(user.messages, Crlf("Error:\n\tRegistry error\n"));

  const auto nothing =
      LoadWinePrefixRegistry(testing::SystemFiles(), Prefix("no such prefix"), TextEncoding::Ansi);
  EXPECT_EQ(Convert(*nothing, RootKey::LocalMachine, "HKLM", "Software").status, 2);
}

TEST(WinePrefixRegistryTest, WindowsFolderComesFromSystemRoot) {
  EXPECT_EQ(RegistryWindowsFolder(*LoadWinePrefixRegistry(testing::SystemFiles(), Prefix("forms"),
                                                          TextEncoding::Ansi)),
            R"(C:\windows)");

  MemoryRegistry wrong_type;
  wrong_type.SetDword(RootKey::LocalMachine, R"(Software\Microsoft\Windows NT\CurrentVersion)",
                      "SystemRoot", 1);
  EXPECT_EQ(RegistryWindowsFolder(wrong_type), "");
}

TEST(WinePrefixRegistryTest, ThePrefixIsFoundTheWayWineFindsIt) {
  const TempDir home;
  for (const char* folder : {".wine", "other", "empty"}) {
    std::filesystem::create_directory(home.path() / folder);
  }
  (void)home.Write(".wine/system.reg", "WINE REGISTRY Version 2\n");
  (void)home.Write("other/system.reg", "WINE REGISTRY Version 2\n");
  (void)home.Write("empty/user.reg", "WINE REGISTRY Version 2\n");
  const std::string base = home.path().string();
  struct Case {
    const char* label;
    std::string wineprefix;
    std::string expected;
  };
  const Case cases[] = {
      {"WINEPREFIX names a prefix", base + "/other", base + "/other"},
      {"WINEPREFIX without system.reg: no prefix", base + "/empty", ""},
      {"WINEPREFIX empty or unset: the home folder's", "", base + "/.wine"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(FindWinePrefix(testing::SystemFiles(), c.wineprefix, base), c.expected);
  }
  EXPECT_EQ(FindWinePrefix(testing::SystemFiles(), "", base + "/empty"), "");
  EXPECT_EQ(FindWinePrefix(testing::SystemFiles(), "", ""), "");
}

}  // namespace
}  // namespace kalvoren
