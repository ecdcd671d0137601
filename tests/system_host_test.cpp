#include "driver/system_host.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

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
// and the reason; reading the registry of live keys names it again.
TEST(SystemHostTest, AnUnreadableSystemRegGivesTheStandardLayoutAndAWarning) {
  if (MakeSystemRegistry(TextEncoding::Ansi) != nullptr)
    GTEST_SKIP() << "Windows reads its own registry";
  const testing::TempDir prefix;
  const std::string system_reg = prefix.Write("system.reg", "not a registry file\n");
  FakeEnvironment environment;
  environment.variables["WINEPREFIX"] = prefix.path().string();
  const std::unique_ptr<Host> host = MakeSystemHost(MakeSystemFileSystem(), environment);
  CapturedStreams streams;
  FolderTable folders;
  DiscoverSpecialFolders(folders, streams.messages, *host, RegistryView::Default,
                         TextEncoding::Utf8);
  EXPECT_EQ(folders.entries[FolderTable::kProgramFiles].path, R"(C:\Program Files\)");
  EXPECT_EQ(folders.entries[FolderTable::kCommonFiles].path, R"(C:\Program Files\Common Files\)");
  EXPECT_EQ(folders.entries[FolderTable::kSystem].path, R"(C:\Windows\System32\)");
  EXPECT_EQ(folders.entries[FolderTable::kWindows].path, R"(C:\Windows\)");
  EXPECT_EQ(streams.Messages(), "");
  const std::string reason = "it does not begin with \"WINE REGISTRY Version 2\"";
  EXPECT_EQ(host->TakeWarnings(),
            std::vector<std::string>{"Can't read the Wine prefix's registry file \"" + system_reg +
                                     "\": " + reason +
                                     "; the folders it does not name are those of a standard "
                                     "Windows layout"});
  EXPECT_EQ(host->TakeWarnings(), std::vector<std::string>{});

  (void)host->MachineRegistry(TextEncoding::Ansi);
  const std::vector<std::string> live = host->TakeWarnings();
  ASSERT_FALSE(live.empty());
  EXPECT_EQ(live[0], "Can't read the Wine prefix's registry file \"" + system_reg +
                         "\": " + reason + "; keys it holds may be missing");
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
