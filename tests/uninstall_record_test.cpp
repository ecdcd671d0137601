/*
 * Checks the uninstall script that an UninstallRecord derives from registry lines written to an
 * install script. The record is attached to the script stream with SetRecorder before the lines
 * are written, and gathers their values and keys as they pass. WriteUninstall then writes the
 * result to another stream: a version check, a DeleteRegValue for each recorded value, and
 * DeleteRegKey /ifempty lines that put subkeys before their parents. Some cases run the REG
 * converter over a file, others call the line functions directly.
 */
#include "script/uninstall_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "regfile/reg_file_converter.h"
#include "script/script_lines.h"
#include "test_support.h"

namespace kalvoren {
namespace {

using testing::CapturedStreams;
using testing::TempDir;
using testing::UninstallFramed;

// What one conversion leaves behind: the full text of the uninstall file, and how many deletions
// the input itself asked for, which the file cannot undo.
struct Uninstall {
  std::string file;
  std::size_t deletions = 0;
};

// The uninstall file of the script that the REG converter writes for `reg`.
Uninstall OfRegText(const std::string& reg) {
  TempDir dir;
  const std::string path = dir.Write("case.reg", reg);
  CapturedStreams streams;
  UninstallRecord record;
  // Must come before the conversion, because the record learns of keys and values only as their
  // lines go through this stream.
  streams.script.SetRecorder(&record);
  TextRules rules;
  rules.SuppressFolders = true;
  const RunContext run{streams.messages, rules};
  EXPECT_EQ(ConvertRegFile(run, streams.script, testing::SystemFiles(), path),
            RegFileStatus::Converted);
  // This holds even for the case whose file has no keys, so it does not mean that a key or value
  // was recorded.
  EXPECT_TRUE(record.Begun());
  // These streams have no recorder, so the deletion lines written here are not recorded in turn.
  CapturedStreams uninstall;
  record.WriteUninstall(uninstall.script);
  return {uninstall.Script(), record.Deletions()};
}

// Values come out in the order first written, in their first spelling: "NAME" adds nothing after
// "Name", nor "DUP" after "dup", though its data has another type. A key above the written ones
// goes only if it lies below another written key. With A\B\C\D, X\Y and A written, A\B\C and A\B
// go too, but X stays because no line wrote it. A branch takes the place of its first written key,
// so A and all below it come before X\Y.
TEST(UninstallRecordTest, UndoesEveryValueOnceAndEveryKeyBeforeItsParents) {
  const struct {
    const char* what;
    std::string reg;
    std::string expected;  // the lines between the banners
    // Counts deleted values and deleted keys alike: "a"=-, "b"=- and [-...\K\Old] give 3. Only "a"
    // gets a DeleteRegValue, since it was written before it was deleted; "b" never was.
    std::size_t deletions;
  } cases[] = {
      {"names, keys and roots repeated in other cases",
       "REGEDIT4\r\n\r\n"
       "[HKEY_CURRENT_USER\\Software\\App]\r\n\"Name\"=\"1\"\r\n\"dup\"=\"1\"\r\n\r\n"
       "[Hkey_Current_User\\software\\APP]\r\n\"NAME\"=\"2\"\r\n\"Other\"=dword:00000001\r\n\r\n"
       "[hkey_current_user\\Software\\App]\r\n\"DUP\"=hex:01\r\n",
       R"(DeleteRegValue HKEY_CURRENT_USER "Software\App" "Name"
DeleteRegValue HKEY_CURRENT_USER "Software\App" "dup"
DeleteRegValue HKEY_CURRENT_USER "Software\App" "Other"
DeleteRegKey /ifempty HKEY_CURRENT_USER "Software\App"
)",
       0},
      {"an empty key and the default value",
       "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\App\\Empty]\r\n\r\n"
       "[HKEY_CURRENT_USER\\Software\\App]\r\n@=\"d\"\r\n",
       R"(DeleteRegValue HKEY_CURRENT_USER "Software\App" ""
DeleteRegKey /ifempty HKEY_CURRENT_USER "Software\App\Empty"
DeleteRegKey /ifempty HKEY_CURRENT_USER "Software\App"
)",
       0},
      {"nested keys in any order; keys between named ones go, keys above stay",
       "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\A\\B\\C\\D]\r\n\"v\"=\"1\"\r\n\r\n"
       "[HKEY_CURRENT_USER\\X\\Y]\r\n\"z\"=\"1\"\r\n\r\n"
       "[HKEY_CURRENT_USER\\A]\r\n\"w\"=\"1\"\r\n",
       R"(DeleteRegValue HKEY_CURRENT_USER "A\B\C\D" "v"
DeleteRegValue HKEY_CURRENT_USER "X\Y" "z"
DeleteRegValue HKEY_CURRENT_USER "A" "w"
DeleteRegKey /ifempty HKEY_CURRENT_USER "A\B\C\D"
DeleteRegKey /ifempty HKEY_CURRENT_USER "A\B\C"
DeleteRegKey /ifempty HKEY_CURRENT_USER "A\B"
DeleteRegKey /ifempty HKEY_CURRENT_USER "A"
DeleteRegKey /ifempty HKEY_CURRENT_USER "X\Y"
)",
       0},
      {"branches of two roots keep the order they were first written in",
       "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\S\\P]\r\n\"a\"=\"1\"\r\n\r\n"
       "[HKEY_CURRENT_USER\\S\\Q]\r\n\"b\"=\"1\"\r\n\r\n"
       "[HKEY_LOCAL_MACHINE\\S\\P\\R]\r\n\"c\"=\"1\"\r\n",
       R"(DeleteRegValue HKEY_LOCAL_MACHINE "S\P" "a"
DeleteRegValue HKEY_CURRENT_USER "S\Q" "b"
DeleteRegValue HKEY_LOCAL_MACHINE "S\P\R" "c"
DeleteRegKey /ifempty HKEY_LOCAL_MACHINE "S\P\R"
DeleteRegKey /ifempty HKEY_LOCAL_MACHINE "S\P"
DeleteRegKey /ifempty HKEY_CURRENT_USER "S\Q"
)",
       0},
      {"deletions are counted and undo nothing; a deleted value is still removed",
       "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n\"a\"=\"1\"\r\n\"a\"=-\r\n\"b\"=-\r\n\r\n"
       "[-HKEY_CURRENT_USER\\K\\Old]\r\n",
       R"(DeleteRegValue HKEY_CURRENT_USER "K" "a"
DeleteRegKey /ifempty HKEY_CURRENT_USER "K"
)",
       3},
      {"escaped keys split only at their own backslashes",
       "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\T]\r\n\"v\"=\"1\"\r\n\r\n"
       "[HKEY_CURRENT_USER\\T\\a\"b\\c]\r\n\"$x\"=\"2\"\r\n\r\n"
       "[HKEY_CURRENT_USER\\T\\d$\\rx]\r\n\"w\"=\"3\"\r\n",
       R"(DeleteRegValue HKEY_CURRENT_USER "T" "v"
DeleteRegValue HKEY_CURRENT_USER "T\a$\"b\c" "$$x"
DeleteRegValue HKEY_CURRENT_USER "T\d$$${U+005C}rx" "w"
DeleteRegKey /ifempty HKEY_CURRENT_USER "T\a$\"b\c"
DeleteRegKey /ifempty HKEY_CURRENT_USER "T\a$\"b"
DeleteRegKey /ifempty HKEY_CURRENT_USER "T\d$$${U+005C}rx"
DeleteRegKey /ifempty HKEY_CURRENT_USER "T\d$$"
DeleteRegKey /ifempty HKEY_CURRENT_USER "T"
)",
       0},
      {"a file without keys undoes nothing", "REGEDIT4\r\n", "", 0},
  };
  // In the case with escaped keys, paths are split after escaping. The backslash in $\" belongs to
  // the quote and splits nothing, while ${U+005C} stands for a real separator, so T\d$$${U+005C}rx
  // has the parent T\d$$.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Uninstall result = OfRegText(c.reg);
    EXPECT_EQ(result.file, UninstallFramed(c.expected));
    EXPECT_EQ(result.deletions, c.deletions);
  }
}

// The file needs the DeleteRegKey /ifempty of NSIS 3.06, which keeps keys
// that still hold values: an older makensis stops at its first lines.
TEST(UninstallRecordTest, TheFileBeginsWithTheNsisVersionCheck) {
  CapturedStreams uninstall;
  // An empty record still writes the version check, so it can be compared here without any
  // deletion lines.
  UninstallRecord().WriteUninstall(uninstall.script);
  // The same error is expected twice: once for a makensis that does not define NSIS_PACKEDVERSION,
  // where there is no number to compare, and once for one whose number is below 0x03006000, the
  // packed form of 3.06.
  constexpr std::string_view kError =
      "!error \"This uninstall file needs NSIS 3.06 or later: DeleteRegKey /ifempty of older "
      "versions deletes keys that still hold values\"\n";
  EXPECT_EQ(uninstall.Script(),
            testing::Framed("!ifndef NSIS_PACKEDVERSION\n" + std::string(kError) +
                            "!endif\n"
                            "!if ${NSIS_PACKEDVERSION} < 0x03006000\n" +
                            std::string(kError) + "!endif\n\n"));
}

TEST(UninstallRecordTest, RegistryFormsAndTheTopKeyOfALiveConversion) {
  CapturedStreams streams;
  UninstallRecord record;
  streams.script.SetRecorder(&record);
  const unsigned char bytes[] = {1, 2};
  // No line below writes Top itself, so the record is told of it directly. Without this call Top
  // would merely be a key above the written ones and would stay.
  record.KeyWritten("HKCU", "Top");
  BeginBanner(streams.script);
  StringLine(streams.script, "HKCU", R"(Top\Sub)", Name{"n"}, R"("v")");
  // The name differs from "n" only in case and the key is the same, so this adds no second
  // DeleteRegValue.
  ExpandStringLine(streams.script, "HKCU", R"(Top\Sub)", Name{"N"}, R"("%x%")");
  DwordLine(streams.script, "HKCU", R"(Top\Sub\Deeper)", Name{""}, 1);
  BinaryLine(streams.script, "HKCU", R"(Top\Other)", Name{"b"}, bytes);
  // A key without values gives no DeleteRegValue but still gets its own DeleteRegKey, ahead of
  // Top\Other.
  EmptyKeyLine(streams.script, "HKCU", R"(Top\Other\Empty)");
  EndBanner(streams.script);

  CapturedStreams uninstall;
  record.WriteUninstall(uninstall.script);
  EXPECT_EQ(uninstall.Script(), UninstallFramed(R"(DeleteRegValue HKCU "Top\Sub" "n"
DeleteRegValue HKCU "Top\Sub\Deeper" ""
DeleteRegValue HKCU "Top\Other" "b"
DeleteRegKey /ifempty HKCU "Top\Sub\Deeper"
DeleteRegKey /ifempty HKCU "Top\Sub"
DeleteRegKey /ifempty HKCU "Top\Other\Empty"
DeleteRegKey /ifempty HKCU "Top\Other"
DeleteRegKey /ifempty HKCU "Top"
)"));
}

TEST(UninstallRecordTest, TheRootItselfAndEmptyPathElementsAreNeverDeleted) {
  CapturedStreams streams;
  UninstallRecord record;
  streams.script.SetRecorder(&record);
  // An empty path is the root. Recording it must give no DeleteRegKey line, neither for itself nor
  // as the parent of the keys that follow.
  EmptyKeyLine(streams.script, "HKCU", "");
  StringLine(streams.script, "HKCU", R"(\Lead)", Name{"a"}, R"("1")");
  // The value line keeps the path as written, with its last backslash, while the key line names
  // Trail without the empty element after it.
  StringLine(streams.script, "HKCU", R"(Trail\)", Name{"b"}, R"("1")");
  // No banner was begun on this stream, so Begun is false although three lines were recorded;
  // WriteUninstall writes their deletions all the same.
  EXPECT_FALSE(record.Begun());

  CapturedStreams uninstall;
  record.WriteUninstall(uninstall.script);
  EXPECT_EQ(uninstall.Script(), UninstallFramed(R"(DeleteRegValue HKCU "\Lead" "a"
DeleteRegValue HKCU "Trail\" "b"
DeleteRegKey /ifempty HKCU "\Lead"
DeleteRegKey /ifempty HKCU "Trail"
)"));
}

}  // namespace
}  // namespace kalvoren
