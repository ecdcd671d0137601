// The Windows Installer's bookkeeping in a diff: its keys and the uninstall
// entries of the products it registered are noise; a setup's own entry is
// written, with a warning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/installer_products.h"
#include "driver/driver.h"
#include "support/fake_host.h"
#include "test_support.h"

namespace kalvoren {
namespace {

using testing::Crlf;
using testing::FakeHost;
using testing::Framed;

// The packed form is 32 hex digits without braces or hyphens. The first three groups are reversed
// whole: 1DD5467D gives D7645DD1, 4321 gives 1234, 8765 gives 5678. In the other 16 digits each
// pair is swapped: A9CB gives 9ABC, and ED0F21436587 gives DEF012345678. Lower-case input comes
// out in upper case; 31 digits, 33 digits or a "G" give no code.
TEST(InstallerNoiseTest, PackedProductCodesAreUnpacked) {
  const struct {
    const char* packed;
    const char* code;  // "" for none
  } cases[] = {
      {"1DD5467D43218765A9CBED0F21436587", "{D7645DD1-1234-5678-9ABC-DEF012345678}"},
      {"1dd5467d43218765a9cbed0f21436587", "{D7645DD1-1234-5678-9ABC-DEF012345678}"},
      {"1DD5467D43218765A9CBED0F2143658", ""},
      {"1DD5467D43218765A9CBED0F21436587F", ""},
      {"1DD5467D43218765A9CBED0F2143658G", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.packed);
    const std::optional<std::string> code = UnpackedProductCode(c.packed);
    // value_or turns "no code" into the empty string the table uses for it.
    EXPECT_EQ(code.value_or(""), c.code);
  }
}

// An entry is exactly one segment below Uninstall: the Uninstall key itself and a key two levels
// down have no name to give. Under HKEY_USERS the path starts with the user's SID, and Wow6432Node
// may follow Software; the same path under HKEY_CLASSES_ROOT is no uninstall place.
TEST(InstallerNoiseTest, UninstallEntriesAreNamedInEveryPlace) {
  const struct {
    RootKey root;
    const char* path;
    const char* entry;  // "" for none
  } cases[] = {
      {RootKey::LocalMachine, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\App)", "App"},
      {RootKey::LocalMachine,
       R"(Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\{X})", "{X}"},
      {RootKey::CurrentUser, R"(Software\Microsoft\Windows\CurrentVersion\Uninstall\App)", "App"},
      {RootKey::Users, R"(S-1-5-21-1\Software\Microsoft\Windows\CurrentVersion\Uninstall\A)", "A"},
      {RootKey::LocalMachine, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall)", ""},
      {RootKey::LocalMachine, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\A\B)", ""},
      {RootKey::ClassesRoot, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\A)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(UninstallEntryName(c.root, c.path).value_or(""), c.entry);
  }
}

// BEFORE holds a setup's earlier state; AFTER adds the vendor's key, an MSI
// product's data and uninstall entry (per machine and per user), and an
// uninstall entry of the setup's own.
constexpr std::string_view kBefore =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_LOCAL_MACHINE]\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall]\r\n\r\n"
    "[HKEY_USERS]\r\n\r\n"
    "[HKEY_USERS\\S-1-5-21-0-0-0-1000\\Software]\r\n";
// Product 1DD5467D... unpacks to {D7645DD1-...}, and the user's 2DD5467D... to {D7645DD2-...},
// which ties both uninstall entries to registered products. The first entry is spelled with
// "9abc", so the match has to ignore case. The second has no UninstallString, so it can only be
// known by its code. {00000000-...} looks like a product code too, but no product here has it.
constexpr std::string_view kAfter =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_LOCAL_MACHINE]\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Installer\\Products\\"
    "1DD5467D43218765A9CBED0F21436587]\r\n\"ProductName\"=\"App\"\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\"
    "S-1-5-18\\Products\\1DD5467D43218765A9CBED0F21436587\\InstallProperties]\r\n"
    "\"LocalPackage\"=\"C:\\\\windows\\\\Installer\\\\465e.msi\"\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall]\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
    "{D7645DD1-1234-5678-9abc-DEF012345678}]\r\n"
    "\"UninstallString\"=\"MsiExec.exe /X{D7645DD1-1234-5678-9ABC-DEF012345678}\"\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
    "{00000000-1234-5678-9ABC-DEF012345678}]\r\n"
    "\"UninstallString\"=\"C:\\\\App\\\\uninst.exe\"\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor]\r\n\"v\"=\"1\"\r\n\r\n"
    "[HKEY_USERS]\r\n\r\n"
    "[HKEY_USERS\\S-1-5-21-0-0-0-1000\\Software]\r\n\r\n"
    "[HKEY_USERS\\S-1-5-21-0-0-0-1000\\Software\\Microsoft\\Installer\\Products\\"
    "2DD5467D43218765A9CBED0F21436587]\r\n\"ProductName\"=\"Mine\"\r\n\r\n"
    "[HKEY_USERS\\S-1-5-21-0-0-0-1000\\Software\\Microsoft\\Windows\\CurrentVersion\\"
    "Uninstall\\{D7645DD2-1234-5678-9ABC-DEF012345678}]\r\n\"NoModify\"=dword:00000001\r\n";

// The entry as the warning names it, with single backslashes and the root spelled out.
const std::string kOwnEntry =
    R"(HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{00000000-1234-5678-9ABC-DEF012345678})";

// Of all that AFTER adds, only the setup's own entry and the vendor's value may reach the script.
// The other keys are dropped without a message.
TEST(InstallerNoiseTest, TheInstallersBookkeepingIsLeftOutOfADiff) {
  FakeHost host;
  host.files.files["/work/before.reg"] = std::string(kBefore);
  host.files.files["/work/after.reg"] = std::string(kAfter);
  EXPECT_EQ(RunDriver({"after.reg", "-diff", "before.reg", "-o", "app.nsh"}, host), 0);
  // Compared whole, so a bookkeeping line that slips through fails the test as surely as a missing
  // vendor line.
  EXPECT_EQ(host.files.files["/work/app.nsh"],
            Framed("WriteRegStr HKEY_LOCAL_MACHINE \"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\"
                   "Uninstall\\{00000000-1234-5678-9ABC-DEF012345678}\" \"UninstallString\" "
                   "\"C:\\App\\uninst.exe\"\n"
                   "WriteRegStr HKEY_LOCAL_MACHINE \"SOFTWARE\\Vendor\" \"v\" \"1\"\n"));
  // Also compared whole: exactly one warning is expected, for the one entry that no registered
  // product accounts for.
  EXPECT_EQ(host.files.standard_error,
            Crlf(std::string(kIdentityText) +
                 "Warning:\n\tThe setup's own uninstall entry is written: " + kOwnEntry +
                 "; it runs the vendor's uninstaller, which your installer must install too, or "
                 "leave the entry out with -x\n"));
}

// The same two files as in the test before, with -keep-noise as the only difference, so what
// appears now is what the noise rules had removed.
TEST(InstallerNoiseTest, KeepNoiseKeepsTheInstallersKeys) {
  FakeHost host;
  host.files.files["/work/before.reg"] = std::string(kBefore);
  host.files.files["/work/after.reg"] = std::string(kAfter);
  EXPECT_EQ(RunDriver({"after.reg", "-diff", "before.reg", "-o", "app.nsh", "-keep-noise"}, host),
            0);
  const std::string& script = host.files.files["/work/app.nsh"];
  // One piece of text for each thing dropped by default: the machine's product, its UserData, its
  // uninstall entry, the user's product and the user's uninstall entry.
  // "Microsoft\\Installer\\Products" occurs only in the user's path, as the machine's has Classes
  // in front of Installer.
  for (const char* kept : {"Classes\\Installer\\Products", "CurrentVersion\\Installer\\UserData",
                           "MsiExec.exe", "Microsoft\\Installer\\Products", "NoModify"}) {
    SCOPED_TRACE(kept);
    EXPECT_NE(script.find(kept), std::string::npos);
  }
}

}  // namespace
}  // namespace kalvoren
