// The registry of a Wine prefix, read from small prefixes under
// data/wineprefix: each case converts a key of the loaded registry and
// compares the lines written (without the banners) and the messages.
#include "registry/wine_prefix_registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "registry/wine_folder_keys.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "registry/registry_converter.h"
#include "registry/wine_registry_file.h"
#include "test_support.h"

namespace kalvoren {
namespace {

using namespace std::string_view_literals;
using testing::CapturedStreams;
using testing::Crlf;
using testing::TempDir;

// What the error for a key adds when the key's name lies outside the code
// page.
constexpr std::string_view kOutsideCodePage =
    "; its name holds characters that the ANSI code page cannot spell, which the ANSI registry "
    "functions cannot open: convert with -utf8 to read it";

std::string Prefix(std::string_view name) {
  return std::string(KALVOREN_TEST_DATA "/wineprefix/") + std::string(name);
}

// The system's words for a file that cannot be opened, as the warnings
// quote them.
std::string OpenFailure(const std::string& path) {
  return testing::SystemFiles().OpenInputFile(path).reason;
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
  EXPECT_EQ(keys.messages,
            "Error:\r\n\tRegistry error: can't open HKLM\\Software\\Keys\\Lost ?: the key does "
            "not exist" +
                std::string(kOutsideCodePage) + "\r\n");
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
  const std::string files = Prefix("malformed");
  const std::string cut = "(the Wine prefix's registry file \"" + files +
                          "/system.reg\" could not be read: it ends in the middle of a line or a "
                          "value, as a file that was cut short)";
  const std::string other_header =
      "the Wine prefix's registry file \"" + files +
      "/user.reg\" could not be read: it does not begin with \"WINE REGISTRY Version 2\"";
  const std::string junk = "the Wine prefix's registry file \"" + files +
                           "/userdef.reg\" could not be read: it does not begin with \"WINE "
                           "REGISTRY Version 2\"";
  struct Case {
    RootKey root;
    std::string_view root_text;
    std::string_view key;
    int status;
    std::string_view lines;
    std::string reason;
  };
  const Case cases[] = {
      {RootKey::LocalMachine, "HKLM", R"(Software\Good)", 0,
       "WriteRegStr HKLM \"Software\\Good\" \"Before\" \"kept\"\n"
       "WriteRegStr HKLM \"Software\\Good\" \"After\" \"kept too\"\n",
       ""},
      {RootKey::LocalMachine, "HKLM", R"(Software\After)", 0,
       "WriteRegStr HKLM \"Software\\After\" \"Fine\" \"yes\"\n", ""},
      {RootKey::LocalMachine, "HKLM", R"(Software\Broken)", 2, "", cut},
      {RootKey::CurrentUser, "HKCU", "Environment", 2, "", "(" + other_header + ")"},
      {RootKey::Users, "HKU", R"(.Default\Control Panel)", 2, "",
       "(" + junk + "; " + other_header + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key));
    const Conversion result = Convert(*registry, c.root, c.root_text, c.key);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.lines, c.lines);
    EXPECT_EQ(result.messages, c.status == 0
                                   ? ""
                                   : "Error:\r\n\tRegistry error: can't open " +
                                         std::string(c.root_text) + "\\" + std::string(c.key) +
                                         ": the key does not exist " + c.reason + "\r\n");
  }
  EXPECT_EQ(RegistryWindowsFolder(*registry), "");
}

// Files the fuzzer made: a base-key line after a key line is a comment, so
// the keys stay where the file began them and HKEY_USERS gains no user; a
// NUL in a key name leaves the key unopenable, a NUL in a value name leaves
// the value unlisted, and a NUL in string data ends the string's text, the
// data going on after it. These prefixes hold user.reg alone: the other
// files are missing.
TEST(WinePrefixRegistryTest, LateBaseLinesAndNulsInNamesAreHandledAsWineListsThem) {
  const std::string kNulName =
      "Error:\n\tRegistry error: can't open HKCU\\Software\\Con?rol: its name holds a NUL "
      "character, which ends a name for the registry functions\n";
  const std::string userdef =
      KALVOREN_TEST_DATA "/wine_prefix_findings/relative_to_after_key/userdef.reg";
  struct Case {
    std::string_view prefix;
    RootKey root;
    std::string_view root_text;
    std::string_view key;
    int status;
    std::string_view lines;
    std::string messages;
  };
  const Case cases[] = {
      {"relative_to_after_key", RootKey::CurrentUser, "HKCU", "Software", 0,
       "WriteRegStr HKCU \"Software\\A\" \"v\" \"1\"\n", ""},
      {"relative_to_after_key", RootKey::Users, "HKU", "S-1-5-21-0-0-0-1000", 2, "",
       "Error:\n\tRegistry error: can't open HKU\\S-1-5-21-0-0-0-1000: the key does not exist "
       "(the Wine prefix's registry file \"" +
           userdef + "\" could not be read: " + OpenFailure(userdef) + ")\n"},
      {"nul_bytes", RootKey::CurrentUser, "HKCU", "Software", 0,
       "!ifdef NSIS_UNICODE\n"
       "!insertmacro KalvorenReg HKCU \"Software\\Values\" \"s\" 1 8 \"l0x7900000078\"\n"
       "!else\n"
       "!insertmacro KalvorenReg HKCU \"Software\\Values\" \"s\" 1 4 \"&i4 0x790078\"\n"
       "!endif\n",
       kNulName},
      {"nul_bytes", RootKey::CurrentUser, "HKCU", "Software\\Con?rol", 2, "", kNulName},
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
  EXPECT_EQ(user.messages,
            "Error:\r\n\tRegistry error: can't open HKCU\\Environment: the key does "
            "not exist (the Wine prefix's registry file \"" +
                Prefix("missing") + "/user.reg\" could not be read: " +
                OpenFailure(Prefix("missing") + "/user.reg") + ")\r\n");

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

// A system.reg with the two keys folder discovery reads, between others.
constexpr std::string_view kFolderKeys =
    "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion] 1797807185\n"
    "\"CommonFilesDir\"=\"C:\\\\Program Files\\\\Common Files\"\n"
    "\"ProgramFilesDir\"=\"C:\\\\Program Files\"\n"
    "\n"
    "[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion] 1797807185\n"
    "\"SystemRoot\"=\"C:\\\\windows\"\n"
    "\n";
constexpr std::string_view kWineHeader =
    "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n";

struct FolderKeysRead {
  std::string program_files;  // the ProgramFilesDir value read, or "-" without the key
  std::string system_root;    // the SystemRoot value read, or "-"
  std::vector<PrefixFileProblem> problems;
};

FolderKeysRead ReadFolderKeys(const std::string& prefix) {
  FolderKeysRead read;
  const auto registry =
      LoadWinePrefixFolderKeys(testing::SystemFiles(), prefix, TextEncoding::Ansi, read.problems);
  const auto value = [&](std::string_view key, std::string_view name) {
    const std::unique_ptr<RegistryAccessor> accessor = registry->CreateAccessor(kKeyRead);
    accessor->SetRoot(RootKey::LocalMachine);
    return accessor->OpenKey(key) ? accessor->ReadString(name) : std::string("-");
  };
  read.program_files = value(kWindowsCurrentVersionKey, "ProgramFilesDir");
  read.system_root = value(kWindowsNtCurrentVersionKey, "SystemRoot");
  return read;
}

// Folder discovery reads two keys of system.reg, passing over the lines of
// every other key unheld (a value of many megabytes costs no memory) and
// stopping once it has both (whatever follows, even a cut, is never read).
// A file it cannot read gives a problem that names it and says why, and the
// keys it could not give are missing, so that the standard layout stands in.
TEST(WinePrefixFolderKeysTest, OnlyTheTwoKeysAreReadAndEveryFailureIsNamed) {
  std::string huge_value = "[Software\\\\Big] 1797807185\n\"Huge\"=hex:00";
  for (int i = 1; i < (24 << 20); ++i) huge_value += ",00";
  huge_value += "\n\n";
  const struct {
    const char* what;
    std::string system_reg;  // "-": no system.reg at all
    std::string program_files;
    std::string system_root;
    std::string reason;
  } cases[] = {
      {"both keys", std::string(kWineHeader) + std::string(kFolderKeys), R"(C:\Program Files)",
       R"(C:\windows)", ""},
      {"a huge value before them", std::string(kWineHeader) + huge_value + std::string(kFolderKeys),
       R"(C:\Program Files)", R"(C:\windows)", ""},
      {"a cut after them, never read",
       std::string(kWineHeader) + std::string(kFolderKeys) +
           "[Software\\\\Wine] 17978\n\"Cut\"=\"ab",
       R"(C:\Program Files)", R"(C:\windows)", ""},
      // What a cut file gave may be a part: none of it counts.
      {"a file cut within them",
       std::string(kWineHeader) +
           std::string(kFolderKeys.substr(0, kFolderKeys.find("ProgramFilesDir") + 8)),
       "-", "-", "it ends in the middle of a line or a value, as a file that was cut short"},
      {"a file cut at a line end before them",
       std::string(kWineHeader) + "[Software\\\\Other] 1797807185\n", "-", "-",
       R"(it holds no key Software\Microsoft\Windows\CurrentVersion)"},
      {"a file with one of them",
       std::string(kWineHeader) + std::string(kFolderKeys.substr(
                                      0, kFolderKeys.find("[Software\\\\Microsoft\\\\Windows NT"))),
       R"(C:\Program Files)", "-",
       R"(it holds no key Software\Microsoft\Windows NT\CurrentVersion)"},
      {"junk", "MZ\x90\0\3\0\0\0\4\0", "-", "-",
       "it does not begin with \"WINE REGISTRY Version 2\""},
      {"a first line of any length", std::string(1 << 20, 'x') + "\n", "-", "-",
       "it does not begin with \"WINE REGISTRY Version 2\""},
      {"an empty file", "", "-", "-", "it is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir prefix;
    (void)prefix.Write("system.reg", c.system_reg);
    // Named as the prefix and the file's name make it.
    const std::string path = prefix.path().string() + "/system.reg";
    const FolderKeysRead read = ReadFolderKeys(prefix.path().string());
    EXPECT_EQ(read.program_files, c.program_files);
    EXPECT_EQ(read.system_root, c.system_root);
    if (c.reason.empty()) {
      EXPECT_TRUE(read.problems.empty()) << read.problems.front().reason;
    } else {
      ASSERT_EQ(read.problems.size(), 1u);
      EXPECT_EQ(read.problems[0].file, path);
      EXPECT_EQ(read.problems[0].reason, c.reason);
    }
  }
  TempDir empty_prefix;
  const FolderKeysRead missing = ReadFolderKeys(empty_prefix.path().string());
  ASSERT_EQ(missing.problems.size(), 1u);
  EXPECT_EQ(missing.problems[0].reason, OpenFailure(missing.problems[0].file));
}

#ifndef _WIN32
// A system.reg that is a pipe or a device is never opened for reading: a
// FIFO would wait for a writer, /dev/zero never end.
TEST(WinePrefixFolderKeysTest, APipeOrDeviceIsNoRegistryFile) {
  for (const std::string_view kind : {"fifo", "device"}) {
    SCOPED_TRACE(std::string(kind));
    TempDir prefix;
    const std::filesystem::path system_reg = prefix.path() / "system.reg";
    if (kind == "fifo") {
      ASSERT_EQ(::mkfifo(system_reg.c_str(), 0600), 0);
    } else {
      std::filesystem::create_symlink("/dev/zero", system_reg);
    }
    const FolderKeysRead read = ReadFolderKeys(prefix.path().string());
    EXPECT_EQ(read.program_files, "-");
    ASSERT_EQ(read.problems.size(), 1u);
    EXPECT_EQ(read.problems[0].reason, kind == "fifo" ? "it is a pipe (FIFO)" : "it is a device");
    // The registry of live keys the same way.
    std::vector<PrefixFileProblem> problems;
    (void)LoadWinePrefixRegistry(testing::SystemFiles(), prefix.path().string(), TextEncoding::Ansi,
                                 &problems);
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(problems[0].file, system_reg.string());
  }
}
#endif

// ",11" for each byte after the first.
std::string HexBytes(std::size_t bytes) {
  std::string hex;
  hex.reserve(3 * bytes);
  for (std::size_t i = 1; i < bytes; ++i) hex += ",11";
  return hex;
}

// A user.reg cut short gives the keys before the cut, and the keys after it
// are missing with the file named; a huge value is loaded whole.
TEST(WinePrefixRegistryTest, ACutUserRegNamesItselfAndGivesWhatItHolds) {
  TempDir prefix;
  (void)prefix.Write("system.reg", std::string(kWineHeader) + std::string(kFolderKeys));
  (void)prefix.Write("userdef.reg", "WINE REGISTRY Version 2\n");
  const std::string whole =
      "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n"
      "[Software\\\\App] 1797807185\n\"Big\"=hex:11" +
      HexBytes(1 << 20) +
      "\n\"First\"=\"1\"\n\n[Software\\\\App\\\\Later] 1797807185\n\"Second\"=\"2\"\n";
  (void)prefix.Write("user.reg", whole.substr(0, whole.size() - 10));
  const std::string user_reg = prefix.path().string() + "/user.reg";
  std::vector<PrefixFileProblem> problems;
  const auto registry = LoadWinePrefixRegistry(testing::SystemFiles(), prefix.path().string(),
                                               TextEncoding::Ansi, &problems);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].file, user_reg);
  EXPECT_EQ(PrefixProblemWarning(problems[0], "keys it holds may be missing"),
            "Can't read the Wine prefix's registry file \"" + user_reg +
                "\": it ends in the middle of a line or a value, as a file that was cut short; "
                "keys it holds may be missing");
  const Conversion app = Convert(*registry, RootKey::CurrentUser, "HKCU", R"(Software\App)");
  EXPECT_EQ(app.status, 0);
  EXPECT_NE(app.lines.find("WriteRegStr HKCU \"Software\\App\" \"First\" \"1\""),
            std::string::npos);
  // Loaded whole, and written through the plug-in, being over makensis's
  // limits.
  EXPECT_NE(app.lines.find("!insertmacro KalvorenRegBegin 1048576\n!insertmacro KalvorenRegBytes "
                           "384 \"l0x1111111111111111,"),
            std::string::npos);
  EXPECT_NE(app.lines.find("!insertmacro KalvorenRegEnd HKCU \"Software\\App\" \"Big\" 3\n"),
            std::string::npos);
  // The key after the cut holds no value: the line was cut.
  const Conversion later =
      Convert(*registry, RootKey::CurrentUser, "HKCU", R"(Software\App\Later)");
  EXPECT_EQ(later.lines, testing::NewKey("HKCU", R"(Software\App\Later)"));
  const Conversion gone = Convert(*registry, RootKey::CurrentUser, "HKCU", R"(Software\Gone)");
  EXPECT_EQ(gone.status, 2);
  EXPECT_EQ(gone.messages,
            "Error:\r\n\tRegistry error: can't open HKCU\\Software\\Gone: the key does "
            "not exist (the Wine prefix's registry file \"" +
                user_reg +
                "\" could not be read: it ends in the middle of a line or a value, "
                "as a file that was cut short)\r\n");
}

}  // namespace
}  // namespace kalvoren
