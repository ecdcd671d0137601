// -capture with the fake host: the command is played by the test, which
// changes the in-memory registry as a setup would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/driver.h"
#include "support/fake_host.h"
#include "test_support.h"

namespace kalvoren {
namespace {

using testing::Crlf;
using testing::FakeHost;
using testing::Framed;
using testing::UninstallFramed;

// A machine with a vendor's keys from an earlier version, and a setup that
// changes one value, adds a key and a value under HKEY_LOCAL_MACHINE, and
// writes a key outside what is watched by default.
struct CaptureHost : FakeHost {
  // Seeds the state the snapshot before the command records: one value that the setup will change
  // and one that it leaves alone, so that "same" must appear in neither output file.
  CaptureHost() {
    memory_registry().SetString(RootKey::CurrentUser, R"(Software\Vendor)", "old", "1");
    memory_registry().SetString(RootKey::LocalMachine, R"(SOFTWARE\Vendor)", "same", "x");
    // Stands in for starting a process. It captures `this`, so it works on this host's registry
    // and fields and must not be called once the host is gone.
    command = [this](const std::vector<std::string>& words) {
      ran.push_back(words);
      MemoryRegistry& registry = memory_registry();
      // This value was "1" when the run began, so the install script must write "2" and the
      // uninstall file must write "1" back.
      registry.SetString(RootKey::CurrentUser, R"(Software\Vendor)", "old", "2");
      // Neither the value nor its key was there before, so undoing this takes two lines: delete
      // the value, then delete the key if it is empty.
      registry.SetDword(RootKey::CurrentUser, R"(Software\Vendor\New)", "n", 5);
      registry.SetString(RootKey::LocalMachine, R"(SOFTWARE\Vendor)", "path", R"(C:\App\a.exe)");
      // A run without -watch must leave this change out of its script; the test that watches
      // HKLM\SYSTEM\Vendor expects it.
      registry.SetString(RootKey::LocalMachine, R"(SYSTEM\Vendor)", "unwatched", "1");
      // Every snapshot is still there while the setup runs.
      snapshots_while_running = SnapshotFiles();
      // The outcome is handed back after the registry has changed, even when a test sets it to
      // NotStarted. Such a run therefore counts as ran in `ran`, and must still write no output.
      return exit;
    };
  }
  int Run(const std::vector<std::string>& arguments) { return RunDriver(arguments, *this); }
  // Finds files by their path below /tmp/. Folders are kept apart in files.directories, so a
  // folder left behind without files does not show here.
  std::vector<std::string> SnapshotFiles() const {
    std::vector<std::string> found;
    for (const auto& [path, bytes] : files.files) {
      if (path.starts_with("/tmp/")) found.push_back(path);
    }
    return found;
  }

  std::vector<std::vector<std::string>> ran;
  std::vector<std::string> snapshots_while_running;
  // Read when the command is called, not when the host is built, so a test may set it any time
  // before Run.
  CommandOutcome exit{CommandOutcome::Kind::Ended, 0, {}};
};

TEST(CaptureCommandTest, WritesTheSetupsChangesAndTheUninstallFileThatPutsThemBack) {
  CaptureHost host;
  // Everything after "--" belongs to the command: "/S" must reach setup.exe and not be read as an
  // option of the run.
  EXPECT_EQ(host.Run({"-capture", "-o", "app.nsh", "-un", "undo.nsh", "-map", R"(C:\App=$INSTDIR)",
                      "--", "setup.exe", "/S"}),
            0);
  EXPECT_EQ(host.ran, (std::vector<std::vector<std::string>>{{"setup.exe", "/S"}}));
  // HKEY_LOCAL_MACHINE comes first although the setup changed HKEY_CURRENT_USER first. The map
  // turns C:\App\a.exe into $INSTDIR\a.exe; the unchanged "same" and the key under SYSTEM give no
  // line.
  EXPECT_EQ(host.files.files["/work/app.nsh"],
            Framed("WriteRegStr HKEY_LOCAL_MACHINE \"SOFTWARE\\Vendor\" \"path\" "
                   "\"$INSTDIR\\a.exe\"\n"
                   "WriteRegStr HKEY_CURRENT_USER \"Software\\Vendor\" \"old\" \"2\"\n"
                   "WriteRegDWORD HKEY_CURRENT_USER \"Software\\Vendor\\New\" \"n\" 0x5\n"));
  // Additions are removed before old data is written back. The value "n" goes before its key,
  // since /ifempty deletes a key only when nothing is left in it; SOFTWARE\Vendor existed before
  // and so keeps its key.
  EXPECT_EQ(host.files.files["/work/undo.nsh"],
            UninstallFramed("DeleteRegValue HKEY_LOCAL_MACHINE \"SOFTWARE\\Vendor\" \"path\"\n"
                            "DeleteRegValue HKEY_CURRENT_USER \"Software\\Vendor\\New\" \"n\"\n"
                            "DeleteRegKey /ifempty HKEY_CURRENT_USER \"Software\\Vendor\\New\"\n"
                            "WriteRegStr HKEY_CURRENT_USER \"Software\\Vendor\" \"old\" \"1\"\n"));
  // While the setup runs there is one snapshot file, the one taken before it.
  EXPECT_EQ(host.snapshots_while_running, (std::vector<std::string>{"/tmp/kalvoren-1/before.reg"}));
  EXPECT_EQ(host.SnapshotFiles(), std::vector<std::string>{});
  // The folder is checked apart from its files, because the fake file system holds the two in
  // separate containers.
  EXPECT_EQ(host.files.directories.count("/tmp/kalvoren-1"), 0u);
  EXPECT_EQ(host.files.standard_error, Crlf(kIdentityText));
}

TEST(CaptureCommandTest, WatchedKeysReplaceTheDefaultOnes) {
  CaptureHost host;
  // Roots may be given by their short names in either letter case, and a key may end in a
  // backslash. The changes below the default keys, such as "old" and "path", must be absent.
  EXPECT_EQ(host.Run({"-capture", "-watch", R"(HKLM\SYSTEM\Vendor)", "-watch",
                      R"(hkcu\Software\Vendor\New\)", "-o", "app.nsh", "--", "setup.exe"}),
            0);
  EXPECT_EQ(host.files.files["/work/app.nsh"],
            Framed("WriteRegStr HKEY_LOCAL_MACHINE \"SYSTEM\\Vendor\" \"unwatched\" \"1\"\n"
                   "WriteRegDWORD HKEY_CURRENT_USER \"Software\\Vendor\\New\" \"n\" 0x5\n"));
}

TEST(CaptureCommandTest, ACommandThatEndsWithAnErrorIsCapturedWithAWarning) {
  CaptureHost host;
  host.exit.exit_code = 1603;
  // The setup's exit code 1603 is not passed on: the run itself succeeded and returns 0, and the
  // failure is told in a warning.
  EXPECT_EQ(host.Run({"-capture", "-o", "app.nsh", "--", "setup.exe"}), 0);
  EXPECT_NE(host.files.files["/work/app.nsh"].find("\"old\" \"2\""), std::string::npos);
  EXPECT_EQ(host.files.standard_error,
            Crlf(std::string(kIdentityText) +
                 "Warning:\n\tThe command setup.exe ended with exit code 1603; its changes are "
                 "captured all the same\n"));
}

// A capture that cannot be made ends before its outputs are written, with
// the snapshots gone; one whose options are wrong ends before the command
// runs at all.
TEST(CaptureCommandTest, FailuresEndTheRunWithoutOutputs) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    // False makes the fake command report NotStarted; the test's callback is called all the same,
    // which is why that row also has command_ran set.
    bool command_starts;
    bool folder_fails;
    // The rows tell the causes apart by code: 3 for wrong arguments, 6 for an output or snapshot
    // folder that cannot be had, 2 for a command that did not start.
    int code;
    // A part of the message, searched for anywhere in standard error, not the whole text.
    const char* error;
    bool command_ran;
  } cases[] = {
      {"no --", {"-capture", "-o", "app.nsh"}, true, false, 3, "COMMAND expected after", false},
      {"nothing after --",
       {"-capture", "-o", "app.nsh", "--"},
       true,
       false,
       3,
       "COMMAND expected after",
       false},
      {"-diff", {"-capture", "-diff", "b.reg", "--", "s"}, true, false, 3, "-diff is not", false},
      {"-O", {"-capture", "-O", "--", "s"}, true, false, 3, "use -o", false},
      {"-watch without key",
       {"-capture", "-watch"},
       true,
       false,
       3,
       "Key to watch expected",
       false},
      {"-watch without root",
       {"-capture", "-watch", "Software", "--", "s"},
       true,
       false,
       3,
       "-watch Software: no key with its root",
       false},
      {"empty map",
       {"-capture", "-o", "app.nsh", "-map", R"(C:\App=)", "--", "s"},
       true,
       false,
       3,
       R"(-map C:\App= is refused)",
       false},
      {"output folder missing",
       {"-capture", "-o", "/none/app.nsh", "--", "s"},
       true,
       false,
       6,
       "No such file or directory",
       false},
      {"no folder",
       {"-capture", "-o", "app.nsh", "--", "s"},
       true,
       true,
       6,
       "Can't make a folder for the snapshots: disk full",
       false},
      {"not started",
       {"-capture", "-o", "app.nsh", "-un", "undo.nsh", "--", "s"},
       false,
       false,
       2,
       "Can't start the command s: No such file or directory",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureHost host;
    if (!c.command_starts)
      host.exit = {CommandOutcome::Kind::NotStarted, 0, "No such file or directory"};
    if (c.folder_fails) host.files.private_folder_failure = "disk full";
    EXPECT_EQ(host.Run(c.arguments), c.code);
    EXPECT_NE(host.files.standard_error.find(c.error), std::string::npos)
        << host.files.standard_error;
    EXPECT_EQ(host.ran.empty(), !c.command_ran);
    // Asked with count, since operator[] on the map would itself create the entry that must be
    // missing.
    EXPECT_EQ(host.files.files.count("/work/app.nsh"), 0u);
    EXPECT_EQ(host.files.files.count("/work/undo.nsh"), 0u);
    EXPECT_EQ(host.SnapshotFiles(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace kalvoren
