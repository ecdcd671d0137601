#include "driver/system_host.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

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

// The four folders that discovery finds through a host made for `environment`.
std::array<std::string, 4> DiscoveredFolders(const Environment& environment) {
  const std::unique_ptr<Host> host = MakeSystemHost(MakeSystemFileSystem(), environment);
  CapturedStreams streams;
  FolderTable folders;
  DiscoverSpecialFolders(folders, streams.messages, *host);
  std::array<std::string, 4> paths;
  for (std::size_t i = 0; i < paths.size(); ++i) paths[i] = folders.entries[i].path;
  return paths;
}

// Windows has a registry and folders of its own, whatever the environment
// says; elsewhere they come from the Wine prefix the environment names, or
// from a standard Windows layout when it names none.
TEST(SystemHostTest, FoldersComeFromTheSystemThePrefixOrAStandardLayout) {
  const bool windows = MakeSystemRegistry() != nullptr;
  FakeEnvironment no_prefix;
  no_prefix.variables["WINEPREFIX"] = KALVOREN_TEST_DATA "/wineprefix/missing-prefix";
  FakeEnvironment prefix;
  prefix.variables["WINEPREFIX"] = KALVOREN_TEST_DATA "/wineprefix/forms";
  FakeEnvironment home_prefix;  // ~/.wine, which is missing here
  home_prefix.variables["HOME"] = KALVOREN_TEST_DATA "/wineprefix";

  const std::array<std::string, 4> wine{R"(C:\Program Files\Common Files\)", R"(C:\Program Files\)",
                                        R"(C:\windows\system32\)", R"(C:\windows\)"};
  const std::array<std::string, 4> standard{R"(C:\Program Files\Common Files\)",
                                            R"(C:\Program Files\)", R"(C:\Windows\System32\)",
                                            R"(C:\Windows\)"};
  EXPECT_EQ(DiscoveredFolders(no_prefix), windows ? wine : standard);
  EXPECT_EQ(DiscoveredFolders(home_prefix), windows ? wine : standard);
  // The test prefix has no current-version key: its Windows folders only.
  const std::array<std::string, 4> prefix_folders{"", "", R"(C:\windows\system32\)",
                                                  R"(C:\windows\)"};
  EXPECT_EQ(DiscoveredFolders(prefix), windows ? wine : prefix_folders);
}

TEST(SystemHostTest, ThePrefixIsTheRegistryOfLiveKeys) {
  if (MakeSystemRegistry() != nullptr) GTEST_SKIP() << "Windows reads its own registry";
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
