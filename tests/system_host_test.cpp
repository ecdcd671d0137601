#include "driver/system_host.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "driver/special_folders.h"
#include "test_support.h"

namespace kalvoren {
namespace {

using testing::CapturedStreams;

class FakeEnvironment : public Environment {
 public:
  std::map<std::string, std::string, std::less<>> variables;
  std::string Variable(std::string_view name) const override {
    const auto found = variables.find(name);
    return found != variables.end() ? found->second : std::string();
  }
};

// The folders that discovery finds through a host made for `environment`.
std::array<std::string, 6> DiscoveredFolders(const Environment& environment,
                                             RegistryView view = RegistryView::Default) {
  const std::unique_ptr<Host> host = MakeSystemHost(MakeSystemFileSystem(), environment);
  CapturedStreams streams;
  FolderTable folders;
  DiscoverSpecialFolders(folders, streams.messages, *host, view, TextEncoding::Ansi);
  std::array<std::string, 6> paths;
  for (std::size_t i = 0; i < paths.size(); ++i) paths[i] = folders.entries[i].path;
  return paths;
}

// Windows has a registry and folders of its own, whatever the environment
// says; elsewhere they come from the Wine prefix the environment names, or
// from a standard Windows layout when it names none.
TEST(SystemHostTest, FoldersComeFromTheSystemThePrefixOrAStandardLayout) {
  const bool windows = MakeSystemRegistry(TextEncoding::Ansi) != nullptr;
  FakeEnvironment no_prefix;
  no_prefix.variables["WINEPREFIX"] = KALVOREN_TEST_DATA "/wineprefix/missing-prefix";
  FakeEnvironment prefix;
  prefix.variables["WINEPREFIX"] = KALVOREN_TEST_DATA "/wineprefix/forms";
  FakeEnvironment home_prefix;  // ~/.wine, which is missing here
  home_prefix.variables["HOME"] = KALVOREN_TEST_DATA "/wineprefix";

  const std::array<std::string, 6> wine{"",
                                        R"(C:\Program Files\Common Files\)",
                                        "",
                                        R"(C:\Program Files\)",
                                        R"(C:\windows\system32\)",
                                        R"(C:\windows\)"};
  const std::array<std::string, 6> standard{"",
                                            R"(C:\Program Files\Common Files\)",
                                            "",
                                            R"(C:\Program Files\)",
                                            R"(C:\Windows\System32\)",
                                            R"(C:\Windows\)"};
  EXPECT_EQ(DiscoveredFolders(no_prefix), windows ? wine : standard);
  EXPECT_EQ(DiscoveredFolders(home_prefix), windows ? wine : standard);
  if (!windows) {
    // A 64-bit source on a machine without a prefix: the standard layout of
    // a 64-bit system.
    const std::array<std::string, 6> standard64{R"(C:\Program Files (x86)\Common Files\)",
                                                R"(C:\Program Files\Common Files\)",
                                                R"(C:\Program Files (x86)\)",
                                                R"(C:\Program Files\)",
                                                R"(C:\Windows\System32\)",
                                                R"(C:\Windows\)"};
    EXPECT_EQ(DiscoveredFolders(no_prefix, RegistryView::Native64), standard64);
  }
  // The test prefix has no current-version key: its Windows folders, and
  // the program and common files folders of the standard layout.
  const std::array<std::string, 6> prefix_folders{"",
                                                  R"(C:\Program Files\Common Files\)",
                                                  "",
                                                  R"(C:\Program Files\)",
                                                  R"(C:\windows\system32\)",
                                                  R"(C:\windows\)"};
  EXPECT_EQ(DiscoveredFolders(prefix), windows ? wine : prefix_folders);
}

// A prefix whose system.reg cannot be read gives the folders of the
// standard layout, as no prefix does, and one warning that names the file
// and the reason; reading the registry of live keys names it again. A huge
// value elsewhere in the file, or a user.reg that is cut, changes nothing
// for the folders. Each run finishes at once: nothing waits for a writer,
// reads without end, or holds the huge value.
TEST(SystemHostTest, AnUnreadableSystemRegGivesTheStandardLayoutAndAWarning) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows reads its own registry";
#else
  const std::string header =
      "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n";
  const std::string keys =
      "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion] 1797807185\n"
      "\"CommonFilesDir\"=\"D:\\\\Shared\"\n\"ProgramFilesDir\"=\"D:\\\\Apps\"\n\n"
      "[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion] 1797807185\n"
      "\"SystemRoot\"=\"D:\\\\win\"\n\n";
  std::string huge = "[Software\\\\Big] 1797807185\n\"Huge\"=hex:00";
  for (int i = 1; i < (8 << 20); ++i) huge += ",00";
  huge += "\n\n";
  const std::array<std::string, 6> standard{"",
                                            R"(C:\Program Files\Common Files\)",
                                            "",
                                            R"(C:\Program Files\)",
                                            R"(C:\Windows\System32\)",
                                            R"(C:\Windows\)"};
  const std::array<std::string, 6> from_prefix{
      "", R"(D:\Shared\)", "", R"(D:\Apps\)", R"(D:\win\system32\)", R"(D:\win\)"};
  const std::string cut =
      "it ends in the middle of a line or a value, as a file that was cut short";
  const std::string junk = "it does not begin with \"WINE REGISTRY Version 2\"";
  const struct {
    const char* what;
    std::string system_reg;  // "fifo" or "zero": no regular file
    std::string user_reg;
    std::array<std::string, 6> folders;
    std::string reason;  // of the folders' warning; empty: no warning
  } cases[] = {
      {"a readable file", header + keys, "", from_prefix, ""},
      {"a huge value before the keys", header + huge + keys, "", from_prefix, ""},
      {"a cut user.reg", header + keys, "WINE REGISTRY Version 2\n[Software\\\\A] 1\n\"v\"=\"x",
       from_prefix, ""},
      {"junk",
       "\x7F"
       "ELF junk\n",
       "", standard, junk},
      {"an empty file", "", "", standard, "it is empty"},
      {"a truncated file", header + keys.substr(0, 90), "", standard, cut},
      {"a FIFO", "fifo", "", standard, "it is a pipe (FIFO)"},
      {"/dev/zero", "zero", "", standard, "it is a device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const testing::TempDir prefix;
    const std::string system_reg = (prefix.path() / "system.reg").string();
    if (c.system_reg == "fifo") {
      ASSERT_EQ(::mkfifo(system_reg.c_str(), 0600), 0);
    } else if (c.system_reg == "zero") {
      std::filesystem::create_symlink("/dev/zero", system_reg);
    } else {
      (void)prefix.Write("system.reg", c.system_reg);
    }
    if (!c.user_reg.empty()) (void)prefix.Write("user.reg", c.user_reg);
    FakeEnvironment environment;
    environment.variables["WINEPREFIX"] = prefix.path().string();
    const std::unique_ptr<Host> host = MakeSystemHost(MakeSystemFileSystem(), environment);
    CapturedStreams streams;
    FolderTable folders;
    DiscoverSpecialFolders(folders, streams.messages, *host, RegistryView::Default,
                           TextEncoding::Utf8);
    std::array<std::string, 6> paths;
    for (std::size_t i = 0; i < paths.size(); ++i) paths[i] = folders.entries[i].path;
    EXPECT_EQ(paths, c.folders);
    EXPECT_EQ(streams.Messages(), "");
    std::vector<std::string> expected;
    if (!c.reason.empty()) {
      expected.push_back("Can't read the Wine prefix's registry file \"" + system_reg +
                         "\": " + c.reason +
                         "; the folders it does not name are those of a standard Windows layout");
    }
    EXPECT_EQ(host->TakeWarnings(), expected);
    EXPECT_EQ(host->TakeWarnings(), std::vector<std::string>{});

    // The registry of live keys names the same file; the cut user.reg too.
    (void)host->MachineRegistry(TextEncoding::Ansi);
    const std::vector<std::string> live = host->TakeWarnings();
    const auto names = [&live](const std::string& file) {
      for (const std::string& warning : live) {
        if (warning.find("\"" + file + "\"") != std::string::npos) return true;
      }
      return false;
    };
    EXPECT_EQ(names(system_reg), !c.reason.empty());
    EXPECT_EQ(names((prefix.path() / "user.reg").string()), true);  // cut, or missing
  }
#endif
}

TEST(SystemHostTest, AMissingPrefixIsNamedByTheFolderLookedIn) {
  const bool windows = MakeSystemRegistry(TextEncoding::Ansi) != nullptr;
  const struct {
    const char* wineprefix;
    const char* home;
    std::string missing;
  } cases[] = {
      {KALVOREN_TEST_DATA "/wineprefix/missing-prefix", "/nowhere",
       KALVOREN_TEST_DATA "/wineprefix/missing-prefix"},
      {"", KALVOREN_TEST_DATA "/wineprefix", KALVOREN_TEST_DATA "/wineprefix/.wine"},
      {"", "", "~/.wine"},
      {KALVOREN_TEST_DATA "/wineprefix/forms", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wineprefix + std::string(" ") + c.home);
    FakeEnvironment environment;
    environment.variables["WINEPREFIX"] = c.wineprefix;
    environment.variables["HOME"] = c.home;
    const std::unique_ptr<Host> host = MakeSystemHost(MakeSystemFileSystem(), environment);
    EXPECT_EQ(host->MissingWinePrefix(), windows ? "" : c.missing);
  }
}

TEST(SystemHostTest, ThePrefixIsTheRegistryOfLiveKeys) {
  if (MakeSystemRegistry(TextEncoding::Ansi) != nullptr)
    GTEST_SKIP() << "Windows reads its own registry";
  FakeEnvironment prefix;
  prefix.variables["WINEPREFIX"] = KALVOREN_TEST_DATA "/wineprefix/forms";
  const std::unique_ptr<Host> host = MakeSystemHost(MakeSystemFileSystem(), prefix);
  const std::unique_ptr<RegistryAccessor> accessor =
      host->MachineRegistry(TextEncoding::Ansi).CreateAccessor(kKeyRead);
  ASSERT_NE(accessor, nullptr);
  accessor->SetRoot(RootKey::LocalMachine);
  EXPECT_TRUE(accessor->OpenKey(R"(Software\Microsoft\Windows NT\CurrentVersion)"));
}

}  // namespace
}  // namespace kalvoren
