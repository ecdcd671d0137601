// Option -backup through the driver: the lines that keep what the script
// changes, the uninstall file that undoes it, the last change first, and
// the refusals.
#include "script/install_backup.h"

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

// Passes itself to the driver as the host, so after a run the files and messages are read from the
// same object the arguments were given to.
struct BackupHost : FakeHost {
  int Run(const std::vector<std::string>& arguments) { return RunDriver(arguments, *this); }
};

// Marks where the macros end and the compared lines begin. The backup name is part of the text, so
// a run whose script goes through LinesAfterMacros has to pass exactly "App 1.0" to -backup.
constexpr std::string_view kDefine =
    "!define /redef KALVOREN_BACKUP \"Software\\Kalvoren\\Backup\\App 1.0\"\r\n";

// The lines after the macros and the backup's name, up to the end banner.
std::string LinesAfterMacros(const std::string& text) {
  // The define's own CR LF belongs to the marker, so the result starts at the first character of
  // the next line.
  const std::size_t at = text.find(kDefine);
  // The placeholder makes the caller's comparison fail with a readable reason; without it, adding
  // the marker's size to npos would cut the text at a meaningless place.
  if (at == std::string::npos) return "(no backup define)";
  std::string lines = text.substr(at + kDefine.size());
  // The search text begins with the CR LF of the blank line in front of the banner, so the cut
  // leaves the last line its own CR LF. The exact comparison of the uninstall file depends on
  // that.
  const std::size_t end = lines.find("\r\n###############################  kalvoren end");
  // Without an end banner everything after the define is returned, so a lost banner shows up in
  // the printed lines.
  return end == std::string::npos ? lines : lines.substr(0, end);
}

// Runs each small registry file with -backup and compares the start of the script. A keep line has
// to stand before the line that changes the same thing, since afterwards the old data would be
// gone; a key's check comes once, ahead of its first value.
TEST(InstallBackupTest, EachChangeIsKeptBeforeItsLine) {
  const struct {
    const char* what;
    // A std::string and not a pointer, because the long-key case builds its text at run time from
    // 1000 letters.
    std::string reg;
    // Added behind the common arguments; only the -64 case uses it.
    std::vector<std::string> options;
    // Only the beginning of the expected lines, with plain LF ends. It may stop in the middle of a
    // line, as the long-key case does after "kkk", or before the write itself, as the -64 case
    // does.
    std::string lines;
  } cases[] = {
      {"values, a deletion and a new key: each key checked once, before its first line",
       "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\App]\r\n\"a\"=\"b\"\r\n\"c\"=-\r\n"
       "@=dword:00000001\r\n\r\n[HKEY_CURRENT_USER\\Software\\App\\Empty]\r\n",
       {},
       "!insertmacro KalvorenKeepKey HKEY_CURRENT_USER \"Software\\App\" 0\n"
       "!insertmacro KalvorenKeepValue HKEY_CURRENT_USER \"Software\\App\" \"a\" 0\n"
       "WriteRegStr HKEY_CURRENT_USER \"Software\\App\" \"a\" \"b\"\n"
       "!insertmacro KalvorenKeepValue HKEY_CURRENT_USER \"Software\\App\" \"c\" 0\n"
       "DeleteRegValue HKEY_CURRENT_USER \"Software\\App\" \"c\"\n"
       "!insertmacro KalvorenKeepValue HKEY_CURRENT_USER \"Software\\App\" \"\" 0\n"
       "WriteRegDWORD HKEY_CURRENT_USER \"Software\\App\" \"\" 0x1\n"
       "!insertmacro KalvorenKeepKey HKEY_CURRENT_USER \"Software\\App\\Empty\" 0\n" +
           testing::NewKey("HKEY_CURRENT_USER", "Software\\App\\Empty")},
      {"a key tree deleted: kept whole under the digest of its folded path",
       "REGEDIT4\r\n\r\n[-HKEY_LOCAL_MACHINE\\Software\\Old]\r\n",
       {},
       "!insertmacro KalvorenKeepTree HKEY_LOCAL_MACHINE \"Software\\Old\" 0 "
       "4cbb46d24701dd3571d825d63c46648b\n"
       "DeleteRegKey HKEY_LOCAL_MACHINE \"Software\\Old\"\n"},
      {"a value of the plug-in kept once, before both installers' forms",
       "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n"
       "\"q\"=hex(b):01,00,00,00,00,00,00,00\r\n",
       {},
       "!insertmacro KalvorenKeepKey HKEY_CURRENT_USER \"K\" 0\n"
       "!insertmacro KalvorenKeepValue HKEY_CURRENT_USER \"K\" \"q\" 0\n"},
      {"with -64 the lines open the 64-bit view",
       "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n\"a\"=\"b\"\r\n",
       {"-64"},
       "StrCmp $PROGRAMFILES32 $PROGRAMFILES64 +2\n"
       "SetRegView 64\n"
       "!insertmacro KalvorenKeepKey HKEY_CURRENT_USER \"K\" 64\n"
       "!insertmacro KalvorenKeepValue HKEY_CURRENT_USER \"K\" \"a\" 64\n"},
      {"a key too long for the backup's keys in a standard build: makensis is stopped",
       "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\" + std::string(1000, 'k') + "]\r\n\"a\"=\"b\"\r\n",
       {},
       "!if ${NSIS_MAX_STRLEN} < 1047\n!error \"HKEY_CURRENT_USER\\kkk"},
      {"a name makensis would expand twice goes through registers",
       "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n\"${X}\"=\"b\"\r\n",
       {},
       "!insertmacro KalvorenKeepKey HKEY_CURRENT_USER \"K\" 0\n"
       "!insertmacro KalvorenBackupBegin\n"
       "StrCpy $R7 \"K\"\n"
       "StrCpy $R8 \"$$${U+007B}X}\"\n"
       "!insertmacro KalvorenKeepValueIn HKEY_CURRENT_USER 0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new host for each case, so a script left by the case before cannot satisfy this one.
    BackupHost host;
    host.files.files["/work/app.reg"] = c.reg;
    // -un is there although only the script is looked at: -backup is refused without it.
    std::vector<std::string> arguments = {"app.reg", "-o",      "s.nsh",  "-un",
                                          "u.nsh",   "-backup", "App 1.0"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(host.Run(arguments), 0);
    const std::string lines = LinesAfterMacros(host.files.files["/work/s.nsh"]);
    // Converted before its size is taken: each line end grows from one character to two, and the
    // prefix must be measured in the form the script has.
    const std::string expected = Crlf(c.lines);
    // A script shorter than the expected text gives a shorter prefix and fails the comparison; the
    // whole text is then printed, not only the compared part.
    EXPECT_EQ(lines.substr(0, expected.size()), expected) << lines;
  }
}

// Runs the same input with and without -backup. The first uninstall file must hold the undo lines,
// and behind its "none" label exactly the lines the second one has, so the fallback is taken from
// a real run and not spelled out here.
TEST(InstallBackupTest, TheUninstallFileUndoesTheLastChangeFirstAndFallsBackWithoutABackup) {
  BackupHost host;
  // Sub gets "a", is deleted whole, and is made again with "z"; then "m" is written under the
  // other root. The undo order is therefore m, z, the tree, a. Undoing "a" before the tree would
  // let the restored tree overwrite that step.
  host.files.files["/work/app.reg"] =
      "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\App\\Sub]\r\n\"a\"=\"b\"\r\n\r\n"
      "[-HKEY_CURRENT_USER\\Software\\App\\Sub]\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\App\\Sub]\r\n\"z\"=\"y\"\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\App]\r\n\"m\"=\"n\"\r\n";
  ASSERT_EQ(host.Run({"app.reg", "-o", "s.nsh", "-un", "u.nsh", "-backup", "App 1.0"}), 0);
  // The script's deletions are undone: no warning says they are not.
  EXPECT_EQ(host.files.standard_error.find("no counterpart"), std::string::npos);
  // The same run without the option: its uninstall file is the fallback.
  ASSERT_EQ(host.Run({"app.reg", "-o", "plain.nsh", "-un", "plain-u.nsh"}), 0);
  const std::string uninstall = host.files.files["/work/u.nsh"];
  std::string plain = host.files.files["/work/plain-u.nsh"];
  // The first DeleteRegValue is where the plain file's own lines begin; the text before it is not
  // part of the fallback.
  const std::size_t body = plain.find("DeleteRegValue");
  const std::size_t end = plain.find("\r\n###############################  kalvoren end");
  // substr throws when its start is npos, so the test stops here if the plain file has no such
  // line.
  ASSERT_NE(body, std::string::npos);
  // A backup under either root leads to the "found" part, which ends with a jump over the
  // fallback. A key is undone after its values and before its parent, from Sub up to Software. The
  // backup's own keys go last, because the undo lines still read them.
  EXPECT_EQ(LinesAfterMacros(uninstall),
            Crlf("!define /redef KALVOREN_BK_FILE kalvoren_backup_${__COUNTER__}\n"
                 "!insertmacro KalvorenIfBackup HKCU 0 ${KALVOREN_BK_FILE}_found\n"
                 "!insertmacro KalvorenIfBackup HKLM 0 ${KALVOREN_BK_FILE}_found\n"
                 "Goto ${KALVOREN_BK_FILE}_none\n"
                 "${KALVOREN_BK_FILE}_found:\n"
                 "!insertmacro KalvorenUndoValue HKEY_LOCAL_MACHINE \"Software\\App\" \"m\" 0\n"
                 "!insertmacro KalvorenUndoKey HKEY_LOCAL_MACHINE \"Software\\App\" 0\n"
                 "!insertmacro KalvorenUndoKey HKEY_LOCAL_MACHINE \"Software\" 0\n"
                 "!insertmacro KalvorenUndoValue HKEY_CURRENT_USER \"Software\\App\\Sub\" "
                 "\"z\" 0\n"
                 "!insertmacro KalvorenUndoTree HKEY_CURRENT_USER \"Software\\App\\Sub\" 0 "
                 "7bd68ff421d51898865c25a4b79de169\n"
                 "!insertmacro KalvorenUndoValue HKEY_CURRENT_USER \"Software\\App\\Sub\" "
                 "\"a\" 0\n"
                 "!insertmacro KalvorenUndoKey HKEY_CURRENT_USER \"Software\\App\\Sub\" 0\n"
                 "!insertmacro KalvorenUndoKey HKEY_CURRENT_USER \"Software\\App\" 0\n"
                 "!insertmacro KalvorenUndoKey HKEY_CURRENT_USER \"Software\" 0\n"
                 "DeleteRegKey HKCU \"Software\\Kalvoren\\Backup\\App 1.0\"\n"
                 "DeleteRegKey /ifempty HKCU \"Software\\Kalvoren\\Backup\"\n"
                 "DeleteRegKey /ifempty HKCU \"Software\\Kalvoren\"\n"
                 "DeleteRegKey HKLM \"Software\\Kalvoren\\Backup\\App 1.0\"\n"
                 "DeleteRegKey /ifempty HKLM \"Software\\Kalvoren\\Backup\"\n"
                 "DeleteRegKey /ifempty HKLM \"Software\\Kalvoren\"\n"
                 "Goto ${KALVOREN_BK_FILE}_done\n"
                 "${KALVOREN_BK_FILE}_none:\n") +
                plain.substr(body, end - body) + Crlf("${KALVOREN_BK_FILE}_done:\n"));
}

// Each case breaks one rule of the option and must end with exit code 3, a message, and neither an
// uninstall file nor standard output.
TEST(InstallBackupTest, RefusalsEndTheRunBeforeAnyOutput) {
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    // The beginning of the message, looked for directly behind the "Error:" heading, so a warning
    // with the same words does not count.
    std::string error;
  } cases[] = {
      {"without -un", {"app.reg", "-backup", "App"}, "Use option -backup only with -un"},
      {"with -noplugin",
       {"app.reg", "-un", "u.nsh", "-noplugin", "-backup", "App"},
       "Option -backup needs the System plug-in"},
      {"a backslash in the name", {"app.reg", "-un", "u.nsh", "-backup", "A\\B"}, "Backup name"},
      {"a quote in the name", {"app.reg", "-un", "u.nsh", "-backup", "A\"B"}, "Backup name"},
      {"an empty name", {"app.reg", "-un", "u.nsh", "-backup", ""}, "Backup name"},
      {"no name", {"app.reg", "-un", "u.nsh", "-backup"}, "Backup name expected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BackupHost host;
    // The same valid input for each case, which leaves the arguments as the only reason for a
    // refusal.
    host.files.files["/work/app.reg"] = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n\"a\"=\"b\"\r\n";
    EXPECT_EQ(host.Run(c.arguments), 3);
    EXPECT_NE(host.files.standard_error.find("Error:\r\n\t" + c.error), std::string::npos)
        << host.files.standard_error;
    // count looks without inserting; operator[] would create the entry it is asked about.
    EXPECT_EQ(host.files.files.count("/work/u.nsh"), 0u);
    EXPECT_EQ(host.files.standard_output, "");
  }
}

// A repeated option is a warning and no refusal: the run still returns 0, and the later name is
// dropped.
TEST(InstallBackupTest, AGivenTwiceNameKeepsTheFirst) {
  BackupHost host;
  host.files.files["/work/app.reg"] = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n\"a\"=\"b\"\r\n";
  EXPECT_EQ(host.Run({"app.reg", "-o", "s.nsh", "-un", "u.nsh", "-backup", "App 1.0", "-backup",
                      "Other"}),
            0);
  EXPECT_NE(host.files.standard_error.find("Backup name is specified twice"), std::string::npos);
  // kDefine contains "App 1.0", so finding it shows that the first name, not "Other", reached the
  // script.
  EXPECT_NE(host.files.files["/work/s.nsh"].find(kDefine), std::string::npos);
}

// Letters, digits, spaces, dots, hyphens and underscores pass. The name becomes one segment of the
// backup's key and part of a quoted NSIS string, where a backslash would add a key level and a
// dollar sign could start a variable.
TEST(InstallBackupTest, BackupNames) {
  for (const std::string_view name : {"App", "My App 2.0", "a-b_c.d", "0"}) {
    EXPECT_TRUE(IsBackupName(name)) << name;
  }
  // "\xC3\xA9" is one accented letter in UTF-8, here for the names outside ASCII.
  for (const std::string_view name : {"", "A\\B", "A/B", "A$B", "\xC3\xA9", "A\tB", "A{B}"}) {
    EXPECT_FALSE(IsBackupName(name)) << name;
  }
}

}  // namespace
}  // namespace kalvoren
