/*
 * Tests how a registry string is read and how the table of special folders is filled, against a
 * registry held in memory. FakeRegistry owns the keys and hands out FakeAccessor objects, which
 * look values up in that shared map and imitate its failures. Some tests call ReadRegistryString
 * directly; the others use DiscoveryRun, which bundles message streams, folder table and host for
 * DiscoverSpecialFolders. Values and host folders have to be set before the call, and the registry
 * must outlive whatever refers to it. Results are checked together with the warnings and, in
 * several tests, the access rights asked for.
 */
#include "driver/special_folders.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "support/fake_host.h"
#include "test_support.h"

namespace kalvoren {
namespace {

using testing::CapturedStreams;
using testing::Crlf;

// Serves both as the key in the fake's map and as the path given to the reader. The fake compares
// paths exactly, so the discovery finds its values only if it opens this very spelling.
constexpr const char* kCurrentVersion = R"(Software\Microsoft\Windows\CurrentVersion)";

struct FakeValue {
  ValueKind kind;
  std::string data;       // without a terminating NUL
  bool vanishes = false;  // the query sees it, the read fails
};

// Keys below HKEY_LOCAL_MACHINE only, matched exactly; enough to drive the
// accessor through the calls the discovery makes.
class FakeRegistry : public Registry {
 public:
  // With the current-version key, empty, unless told otherwise.
  explicit FakeRegistry(bool key_exists = true, bool refuse = false) : refuse_accessors(refuse) {
    // The bare subscript is not a leftover: operator[] inserts an empty key, which can then be
    // opened but holds no values.
    if (key_exists) keys[kCurrentVersion];
  }
  // Stores the value under the current-version key, when one is given.
  void Put(const char* name, const std::optional<FakeValue>& value) {
    // Storing a value also creates the key if it is absent. Cases that need the key to be absent
    // must therefore pass no value.
    if (value) keys[kCurrentVersion][name] = *value;
  }

  // Key path, then value name, then value. Accessors point into the inner maps, which std::map
  // keeps in place while other entries are added.
  std::map<std::string, std::map<std::string, FakeValue>> keys;
  bool refuse_accessors;
  // Empty until an accessor is asked for, then the rights of the latest request.
  std::optional<std::uint32_t> rights_asked;

  std::unique_ptr<RegistryAccessor> CreateAccessor(std::uint32_t rights) override;
};

// Follows the order of a real read: SetRoot, OpenKey, then GetDataInfo or ReadString. Until a key
// has been opened, lookups find nothing.
class FakeAccessor : public RegistryAccessor {
 public:
  explicit FakeAccessor(FakeRegistry& registry) : registry_(registry) {}

  // Takes effect at the next OpenKey. It cannot be left out, since the initial root is the user's
  // and the fake opens keys only below the machine's.
  void SetRoot(RootKey root) override { root_ = root; }
  bool OpenKey(std::string_view path) override {
    if (root_ != RootKey::LocalMachine) return false;
    const auto key = registry_.keys.find(std::string(path));
    if (key == registry_.keys.end()) return false;
    // Points into the registry's own map instead of copying it.
    values_ = &key->second;
    return true;
  }
  // This and the two listings below answer empty whatever key is open, so they cannot support a
  // test that enumerates.
  KeyInfo GetKeyInfo() override { return {}; }
  std::vector<std::string> GetValueNames() override { return {}; }
  std::vector<std::string> GetKeyNames() override { return {}; }
  std::optional<DataInfo> GetDataInfo(std::string_view name) override {
    const FakeValue* value = Find(name);
    if (value == nullptr) return std::nullopt;
    const bool is_text = value->kind == ValueKind::String || value->kind == ValueKind::ExpandString;
    // Text counts its terminating NUL, as stored registry strings usually do: D:\Apps has 7
    // characters and reports 8. Empty text reports 0, not 1, and other types report their plain
    // length.
    const std::size_t size = value->data.size() + (is_text && !value->data.empty() ? 1 : 0);
    return DataInfo{value->kind, static_cast<std::uint32_t>(size)};
  }
  std::string ReadString(std::string_view name) override {
    const FakeValue* value = Find(name);
    if (value == nullptr) return std::string();
    // GetDataInfo has already reported this value, so the throw imitates one deleted between the
    // query and the read.
    if (value->vanishes) throw RegistryError("Failed to get data for '" + std::string(name) + "'");
    if (value->kind != ValueKind::String && value->kind != ValueKind::ExpandString) {
      throw RegistryError("Invalid data type for '" + std::string(name) + "'");
    }
    return value->data;
  }
  std::int32_t ReadInteger(std::string_view) override { return 0; }
  std::size_t ReadBinary(std::string_view, unsigned char*, std::size_t) override { return 0; }
  std::optional<std::uint32_t> ReadStoredData(std::string_view,
                                              std::vector<unsigned char>&) override {
    return std::nullopt;
  }

 private:
  // Returns null both when no key is open and when the name is unknown, so callers need one check.
  // Names are matched by letter case, unlike in the Windows registry.
  const FakeValue* Find(std::string_view name) const {
    if (values_ == nullptr) return nullptr;
    const auto value = values_->find(std::string(name));
    return value == values_->end() ? nullptr : &value->second;
  }

  FakeRegistry& registry_;
  RootKey root_ = RootKey::CurrentUser;  // the accessor's own default
  const std::map<std::string, FakeValue>* values_ = nullptr;
};

// Defined after FakeAccessor because make_unique needs the complete type. The rights are recorded
// before the refusal, so a test can check them even when it gets no accessor.
std::unique_ptr<RegistryAccessor> FakeRegistry::CreateAccessor(std::uint32_t rights) {
  rights_asked = rights;
  if (refuse_accessors) return nullptr;
  return std::make_unique<FakeAccessor>(*this);
}

// An absent, empty, wrongly typed or vanished value gives an empty string and no message. A
// warning is due only when the accessor or the key cannot be had, and the result is empty then
// too.
TEST(ReadRegistryStringTest, ReadsStringValuesAndWarnsOnlyWhenTheKeyFails) {
  const struct {
    const char* label;
    std::optional<FakeValue> value;  // stored as "V" under the current-version key
    bool key_exists;
    bool refuse_accessors;
    const char* expected;
    const char* messages;
  } cases[] = {
      {"string", FakeValue{ValueKind::String, R"(C:\Program Files)"}, true, false,
       R"(C:\Program Files)", ""},
      {"expandable, kept unexpanded", FakeValue{ValueKind::ExpandString, R"(%SystemDrive%\P)"},
       true, false, R"(%SystemDrive%\P)", ""},
      {"missing value", std::nullopt, true, false, "", ""},
      {"empty value", FakeValue{ValueKind::String, ""}, true, false, "", ""},
      {"another type", FakeValue{ValueKind::Integer, "\x01\x00\x00\x00"}, true, false, "", ""},
      {"gone before the read", FakeValue{ValueKind::String, "x", true}, true, false, "", ""},
      {"missing key", std::nullopt, false, false, "",
       "Warning:\n\tRegistry error: can't open "
       "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion; the folder of V is not "
       "substituted\n"},
      {"no accessor", std::nullopt, true, true, "",
       "Warning:\n\tError opening registry to read "
       "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion; the folder of V is not "
       "substituted\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FakeRegistry registry(c.key_exists, c.refuse_accessors);
    registry.Put("V", c.value);
    CapturedStreams streams;
    EXPECT_EQ(
        ReadRegistryString(registry, streams.messages, "V", kCurrentVersion, RootKey::LocalMachine),
        c.expected);
    EXPECT_EQ(streams.Messages(), Crlf(c.messages));
    // An empty optional differs from any value, so this also proves that an accessor was
    // requested.
    EXPECT_EQ(registry.rights_asked, kKeyRead);
  }
}

TEST(ReadRegistryStringTest, OpensTheKeyBelowTheGivenRoot) {
  FakeRegistry registry;
  // The value is stored below the machine's root only. If the root argument were ignored, the call
  // would return "x" instead of an empty string and a warning naming HKCU.
  registry.Put("V", FakeValue{ValueKind::String, "x"});
  CapturedStreams streams;
  EXPECT_EQ(
      ReadRegistryString(registry, streams.messages, "V", kCurrentVersion, RootKey::CurrentUser),
      "");
  EXPECT_EQ(streams.Messages(),
            Crlf("Warning:\n\tRegistry error: can't open "
                 "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion; the folder of V is not "
                 "substituted\n"));
}

// A folder table that holds stale paths, so that every entry the discovery
// leaves empty shows, and a host with the test's registry whose Windows
// folder lies on another drive.
struct DiscoveryRun {
  CapturedStreams streams;
  FolderTable folders;
  testing::FakeHost host;
  explicit DiscoveryRun(Registry& registry) : host(registry) {
    for (FolderEntry& entry : folders.entries) entry.path = "stale\\";
    // Both folders are given without a trailing backslash, while the expected paths have one; the
    // discovery has to add it.
    host.windows_folder = R"(E:\Win)";
    host.system_folder = R"(E:\Win\Sys)";
  }
  void Discover(RegistryView view = RegistryView::Default) {
    DiscoverSpecialFolders(folders, streams.messages, host, view, TextEncoding::Ansi);
  }
  // Copies the paths in table order so that one comparison covers them all. The expected lists
  // run: 32-bit common files, common files, 32-bit program files, program files, system, Windows.
  std::array<std::string, 6> Paths() const {
    std::array<std::string, 6> paths;
    for (std::size_t i = 0; i < paths.size(); ++i) paths[i] = folders.entries[i].path;
    return paths;
  }
};

TEST(DiscoverSpecialFoldersTest, FillsTheEntriesInOrder) {
  FakeRegistry registry;
  registry.Put("ProgramFilesDir", FakeValue{ValueKind::String, R"(D:\Apps)"});
  registry.Put("CommonFilesDir", FakeValue{ValueKind::ExpandString, R"(D:\Apps\Common)"});
  DiscoveryRun discovery(registry);
  discovery.Discover();
  // The two empty places belong to the (x86) folders, which the default view does not fill. They
  // must be cleared, not left at the stale path.
  const std::array<std::string, 6> expected{
      "", R"(D:\Apps\Common\)", "", R"(D:\Apps\)", R"(E:\Win\Sys\)", R"(E:\Win\)"};
  EXPECT_EQ(discovery.Paths(), expected);
  EXPECT_EQ(discovery.streams.Messages(), "");
  const auto& entries = discovery.folders.entries;
  EXPECT_EQ(entries[FolderTable::kCommonFiles].variable, "$COMMONFILES\\");
  EXPECT_EQ(entries[FolderTable::kProgramFiles].variable, "$PROGRAMFILES\\");
  EXPECT_EQ(entries[FolderTable::kWindows].variable, "$WINDIR\\");
  EXPECT_EQ(registry.rights_asked, kKeyRead);
}

// A 64-bit source: the values come from the 64-bit view, the "(x86)" twins
// join the table before the folders whose names they extend, and a 32-bit
// system without them keeps only its own folders.
TEST(DiscoverSpecialFoldersTest, A64BitSourceAddsTheX86FoldersAndThe64BitVariables) {
  const struct {
    const char* label;
    bool has_x86;
    std::array<std::string, 6> expected;
  } cases[] = {
      {"64-bit system",
       true,
       {R"(C:\PF (x86)\CF\)", R"(C:\PF\CF\)", R"(C:\PF (x86)\)", R"(C:\PF\)", R"(E:\Win\Sys\)",
        R"(E:\Win\)"}},
      {"32-bit system",
       false,
       {"", R"(C:\PF\CF\)", "", R"(C:\PF\)", R"(E:\Win\Sys\)", R"(E:\Win\)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FakeRegistry registry;
    registry.Put("ProgramFilesDir", FakeValue{ValueKind::String, R"(C:\PF)"});
    registry.Put("CommonFilesDir", FakeValue{ValueKind::String, R"(C:\PF\CF)"});
    if (c.has_x86) {
      registry.Put("ProgramFilesDir (x86)", FakeValue{ValueKind::String, R"(C:\PF (x86))"});
      registry.Put("CommonFilesDir (x86)", FakeValue{ValueKind::String, R"(C:\PF (x86)\CF)"});
    }
    DiscoveryRun discovery(registry);
    discovery.Discover(RegistryView::Native64);
    EXPECT_EQ(discovery.Paths(), c.expected);
    // Holds for the 32-bit row too, where both (x86) values are absent: that is no cause for a
    // warning.
    EXPECT_EQ(discovery.streams.Messages(), "");
    // The fake serves the same values whatever the rights, so this line alone shows that the
    // 64-bit view was requested.
    EXPECT_EQ(registry.rights_asked, kKeyRead | kKeyWow64_64Key);
    const auto& entries = discovery.folders.entries;
    EXPECT_EQ(entries[FolderTable::kCommonFiles32].variable, "$COMMONFILES32\\");
    EXPECT_EQ(entries[FolderTable::kCommonFiles].variable, "$COMMONFILES64\\");
    EXPECT_EQ(entries[FolderTable::kProgramFiles32].variable, "$PROGRAMFILES32\\");
    EXPECT_EQ(entries[FolderTable::kProgramFiles].variable, "$PROGRAMFILES64\\");
  }
}

// The system and Windows folders come from the host and must survive every registry failure listed
// here. With the key or the accessor unavailable, each of the two values gets its own warning,
// program files first, although common files stand earlier in the table.
TEST(DiscoverSpecialFoldersTest, AFailedStepLeavesOnlyItsEntryEmpty) {
  const struct {
    const char* label;
    bool key_exists;
    bool refuse_accessors;
    std::optional<FakeValue> program_files;
    std::optional<FakeValue> common_files;
    const char* program_files_path;
    const char* common_files_path;
    const char* messages;
  } cases[] = {
      {"program files missing", true, false, std::nullopt,
       FakeValue{ValueKind::String, R"(C:\Common)"}, "", R"(C:\Common\)", ""},
      {"common files empty", true, false, FakeValue{ValueKind::String, R"(C:\Apps)"},
       FakeValue{ValueKind::String, ""}, R"(C:\Apps\)", "", ""},
      {"program files of another type", true, false, FakeValue{ValueKind::Binary, "C:"},
       FakeValue{ValueKind::String, R"(C:\Common)"}, "", R"(C:\Common\)", ""},
      {"key missing", false, false, std::nullopt, std::nullopt, "", "",
       "Warning:\n\tRegistry error: can't open HKLM\\Software\\Microsoft\\Windows\\CurrentVersion; "
       "the folder of ProgramFilesDir is not substituted\n"
       "Warning:\n\tRegistry error: can't open HKLM\\Software\\Microsoft\\Windows\\CurrentVersion; "
       "the folder of CommonFilesDir is not substituted\n"},
      {"no accessor", true, true, std::nullopt, std::nullopt, "", "",
       "Warning:\n\tError opening registry to read "
       "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion; the folder of ProgramFilesDir is "
       "not substituted\n"
       "Warning:\n\tError opening registry to read "
       "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion; the folder of CommonFilesDir is "
       "not substituted\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FakeRegistry registry(c.key_exists, c.refuse_accessors);
    registry.Put("ProgramFilesDir", c.program_files);
    registry.Put("CommonFilesDir", c.common_files);
    DiscoveryRun discovery(registry);
    discovery.Discover();
    const std::array<std::string, 6> expected{
        "", c.common_files_path, "", c.program_files_path, R"(E:\Win\Sys\)", R"(E:\Win\)"};
    EXPECT_EQ(discovery.Paths(), expected);
    EXPECT_EQ(discovery.streams.Messages(), Crlf(c.messages));
  }
}

TEST(DiscoverSpecialFoldersTest, AnUnknownHostFolderLeavesItsEntryEmpty) {
  FakeRegistry registry;
  DiscoveryRun discovery(registry);
  // Changed after construction, which had set a folder, and before Discover reads it. The entry
  // must then be empty, not a lone backslash, and the system folder is still filled.
  discovery.host.windows_folder = "";
  discovery.Discover();
  EXPECT_EQ(discovery.folders.entries[FolderTable::kWindows].path, "");
  EXPECT_EQ(discovery.folders.entries[FolderTable::kSystem].path, R"(E:\Win\Sys\)");
}

}  // namespace
}  // namespace kalvoren
