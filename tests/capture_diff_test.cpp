// Option -diff and the options around it, through the whole run: the
// script that turns BEFORE into the source, and the uninstall file that
// turns it back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/conversion_error.h"
#include "driver/driver.h"
#include "regfile/capture_files.h"
#include "support/fake_host.h"
#include "test_support.h"

namespace kalvoren {
namespace {

using testing::CapturedStreams;
using testing::Crlf;
using testing::FakeHost;
using testing::Framed;
using testing::NewKey;
using testing::UninstallFramed;

// A REGEDIT4 file of `body`, whose lines end with "\n".
std::string Reg4(std::string_view body) {
  // The header goes through Crlf together with the body, so Reg4("[K]\n") is
  // "REGEDIT4\r\n\r\n[K]\r\n". Bytes above 0x7F in a body are letters of the code page, such as
  // \xE9 for an accented e.
  return Crlf("REGEDIT4\n\n" + std::string(body));
}

// A UTF-16 file of `body` with its byte order mark, whose lines end with
// "\n" (ASCII text only).
std::string Utf16(std::string_view body) {
  // These two bytes mark UTF-16 with the low byte first, which fixes the order of the two bytes
  // written for each character below.
  std::string file = "\xFF\xFE";
  // Line ends are converted before the text is widened, so a carriage return and a line feed each
  // get their own two bytes: "A\n" becomes 41 00 0D 00 0A 00.
  for (const char c : Crlf(std::string(body))) {
    file += c;
    file += '\0';
  }
  return file;
}

// What one run of RunDiff left behind. An empty `script` or `uninstall` can mean an empty file or
// none at all; `wrote_files` tells the two apart.
struct DiffRun {
  int code = 0;
  std::string script;
  std::string uninstall;
  std::string messages;      // after the identity text
  bool wrote_files = false;  // the script or the uninstall file exists
};

// Runs the whole driver on an in-memory machine with "after.reg" as the source and "before.reg" as
// BEFORE, and both output files named. The options are appended to the command line, and a new
// host per call keeps the runs independent.
DiffRun RunDiff(std::string_view before, std::string_view after,
                std::vector<std::string> options = {}) {
  FakeHost host;
  host.files.files["/work/before.reg"] = std::string(before);
  host.files.files["/work/after.reg"] = std::string(after);
  std::vector<std::string> arguments = {"after.reg", "-diff", "before.reg", "-o",
                                        "s.nsh",     "-un",   "u.nsh"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  DiffRun run;
  run.code = RunDriver(arguments, host);
  // This must be asked before the outputs are read below: operator[] adds an empty entry for a
  // missing path, after which count would find files the run never wrote.
  run.wrote_files =
      host.files.files.count("/work/s.nsh") != 0 || host.files.files.count("/work/u.nsh") != 0;
  run.script = host.files.files["/work/s.nsh"];
  run.uninstall = host.files.files["/work/u.nsh"];
  // Cuts off the identity text by its length alone. If standard error were shorter than that text,
  // substr would throw and the test would fail here.
  run.messages = host.files.standard_error.substr(Crlf(kIdentityText).size());
  return run;
}

// Every kind of change at once; each line of both files is checked.
TEST(CaptureDiffTest, TheScriptTurnsBeforeIntoAfterAndTheUninstallFileBack) {
  // BEFORE holds one value for each fate: "same" and the default value stay, "data" gets new text,
  // "type" gets another type and "gone" disappears. The key Dead goes with its subkey Deeper,
  // while Kept does not change.
  const std::string before = Reg4(
      "[HKEY_CURRENT_USER\\Software\\App]\n"
      "\"same\"=\"1\"\n"
      "\"data\"=\"old\"\n"
      "\"type\"=\"5\"\n"
      "\"gone\"=hex:01,02\n"
      "@=\"default\"\n"
      "\n"
      "[HKEY_CURRENT_USER\\Software\\App\\Dead]\n"
      "\"d\"=dword:00000001\n"
      "\n"
      "[HKEY_CURRENT_USER\\Software\\App\\Dead\\Deeper]\n"
      "\n"
      "[HKEY_CURRENT_USER\\Software\\App\\Kept]\n"
      "\"k\"=\"v\"\n");
  // The first key and "SAME" are spelled in other letter case and must still match BEFORE. "type"
  // keeps the number 5 but turns from a string into a DWORD, which counts as a change. Tree has no
  // key line of its own; the file names it through Leaf.
  const std::string after = Reg4(
      "[HKEY_CURRENT_USER\\SOFTWARE\\app]\n"
      "\"SAME\"=\"1\"\n"
      "\"data\"=\"new\"\n"
      "\"type\"=dword:00000005\n"
      "\"added\"=\"C:\\\\Program Files\\\\Vendor App\\\\app.exe\"\n"
      "@=\"default\"\n"
      "\n"
      "[HKEY_CURRENT_USER\\Software\\App\\Kept]\n"
      "\"k\"=\"v\"\n"
      "\n"
      "[HKEY_CURRENT_USER\\Software\\App\\Empty]\n"
      "\n"
      "[HKEY_CURRENT_USER\\Software\\App\\Tree\\Leaf]\n"
      "\"l\"=hex(2):25,50,41,54,48,25,00\n");
  const DiffRun run = RunDiff(before, after, {"-map", R"(C:\Program Files\Vendor App=$INSTDIR)"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.messages, "");
  // Writes come first, in the source's order and spelling, then the deletions in BEFORE's
  // spelling. Dead gets one DeleteRegKey, which takes Deeper with it. The bytes
  // 25,50,41,54,48,25,00 are the text %PATH% and its end, written as an expandable string.
  EXPECT_EQ(run.script,
            Framed("WriteRegStr HKEY_CURRENT_USER \"SOFTWARE\\app\" \"data\" \"new\"\n"
                   "WriteRegDWORD HKEY_CURRENT_USER \"SOFTWARE\\app\" \"type\" 0x5\n"
                   "WriteRegStr HKEY_CURRENT_USER \"SOFTWARE\\app\" \"added\" "
                   "\"$INSTDIR\\app.exe\"\n" +
                   NewKey("HKEY_CURRENT_USER", "Software\\App\\Empty") +
                   "WriteRegExpandStr HKEY_CURRENT_USER \"Software\\App\\Tree\\Leaf\" \"l\" "
                   "\"%PATH%\"\n"
                   "DeleteRegValue HKEY_CURRENT_USER \"Software\\App\" \"gone\"\n"
                   "DeleteRegKey HKEY_CURRENT_USER \"Software\\App\\Dead\"\n"));
  // Additions go first, the deepest key before the one above it: Tree would not be empty while
  // Leaf is there. Then BEFORE's data returns. Writing "d" creates Dead again, but Deeper had no
  // value, so it needs lines that create a key by itself.
  EXPECT_EQ(
      run.uninstall,
      UninstallFramed("DeleteRegValue HKEY_CURRENT_USER \"Software\\App\" \"added\"\n"
                      "DeleteRegValue HKEY_CURRENT_USER \"Software\\App\\Tree\\Leaf\" \"l\"\n"
                      "DeleteRegKey /ifempty HKEY_CURRENT_USER \"Software\\App\\Tree\\Leaf\"\n"
                      "DeleteRegKey /ifempty HKEY_CURRENT_USER \"Software\\App\\Tree\"\n"
                      "DeleteRegKey /ifempty HKEY_CURRENT_USER \"Software\\App\\Empty\"\n"
                      "WriteRegStr HKEY_CURRENT_USER \"Software\\App\" \"data\" \"old\"\n"
                      "WriteRegStr HKEY_CURRENT_USER \"Software\\App\" \"type\" \"5\"\n"
                      "WriteRegBin HKEY_CURRENT_USER \"Software\\App\" \"gone\" 0102\n"
                      "WriteRegDWORD HKEY_CURRENT_USER \"Software\\App\\Dead\" \"d\" 0x1\n" +
                      NewKey("HKEY_CURRENT_USER", "Software\\App\\Dead\\Deeper")));
}

// Equality is judged by key, name, type and data, not by how the file spells them. Each pair of
// files differs in form at most, or in key lines that prove no change.
TEST(CaptureDiffTest, WhatDoesNotChangeWritesNothing) {
  // Letter case is folded beyond ASCII: \xE9 matches \xC9 and \xFC matches \xDC in the code page.
  // Data is compared as text across encodings: hex(1):78,00,00,00 in a version 5.00 file is the
  // UTF-16 form of "x" with its end, and so equals the plain string.
  const struct {
    const char* what;
    std::string before;
    std::string after;
  } cases[] = {
      {"the same file", Reg4("[HKEY_CURRENT_USER\\A]\n\"v\"=\"1\"\n"),
       Reg4("[HKEY_CURRENT_USER\\A]\n\"v\"=\"1\"\n")},
      {"keys and names in other letter case",
       Reg4("[HKEY_CURRENT_USER\\Soft\\App]\n\"Name\"=\"Data\"\n"),
       Reg4("[HKEY_CURRENT_USER\\SOFT\\app]\n\"NAME\"=\"Data\"\n")},
      {"accented names in other letter case, in the code page",
       Reg4("[HKEY_CURRENT_USER\\Caf\xE9]\n\"\xFC\"=\"1\"\n"),
       Reg4("[HKEY_CURRENT_USER\\CAF\xC9]\n\"\xDC\"=\"1\"\n")},
      {"the same bytes in another encoding",
       Reg4("[HKEY_CURRENT_USER\\A]\n\"s\"=\"x\"\n\"e\"=hex(2):61,00\n"),
       Crlf("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\A]\n"
            "\"s\"=hex(1):78,00,00,00\n\"e\"=hex(2):61,00,00,00\n")},
      {"another order of keys and values",
       Reg4("[HKEY_CURRENT_USER\\A]\n\"1\"=\"a\"\n\"2\"=\"b\"\n\n[HKEY_CURRENT_USER\\B]\n"),
       Reg4("[HKEY_CURRENT_USER\\B]\n\n[HKEY_CURRENT_USER\\A]\n\"2\"=\"b\"\n\"1\"=\"a\"\n")},
      {"a key named only in one file whose subkeys both have",
       Reg4("[HKEY_CURRENT_USER\\A]\n\n[HKEY_CURRENT_USER\\A\\B]\n\"v\"=\"1\"\n"),
       Reg4("[HKEY_CURRENT_USER\\A\\B]\n\"v\"=\"1\"\n")},
      {"a key whose subkeys alone the source names keeps its values",
       Reg4("[HKEY_CURRENT_USER\\A]\n\"a\"=\"1\"\n\n[HKEY_CURRENT_USER\\A\\B]\n\"v\"=\"1\"\n"),
       Reg4("[HKEY_CURRENT_USER\\A\\B]\n\"v\"=\"1\"\n")},
  };
  // In the last two rows the source has no line for key A but names A\B, which implies that A
  // exists. A is therefore not deleted, and its value "a" is not taken for a deleted one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DiffRun run = RunDiff(c.before, c.after);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.messages, "");
    // Both files are still written, with their frame and no registry line between.
    EXPECT_EQ(run.script, Framed(""));
    EXPECT_EQ(run.uninstall, UninstallFramed(""));
  }
}

// One kind of change per row, with the lines expected in both directions and the warning that
// large deletions bring.
TEST(CaptureDiffTest, KeysAndValuesAddedOrDeleted) {
  // In the first row DeleteRegKey on A\B removes A\B\C too, so one line is enough. The way back
  // needs more: A\B had no values and must be created by itself, while A\B\C comes back when its
  // value "c" is written.
  const struct {
    const char* what;
    std::string before;
    std::string after;
    // The lines between the frame of the script; the loop adds the frame, and likewise for
    // `uninstall`.
    std::string script;
    // Where the source names "v" as 1, 2 and 1 again, the first line equals BEFORE and is skipped.
    // After "V" is written as 2, the last line must be written although it equals BEFORE, or the
    // install would end with 2.
    std::string uninstall;
    // The warning counts what goes against what BEFORE holds: the first row loses A\B and A\B\C of
    // 3 keys and "c" of 2 values. Losing just half brings none: the test that drops "q" of the two
    // values "q" and "s" expects no such message.
    std::string messages;
  } cases[] = {
      {"a deleted subtree gets one line for its top key",
       Reg4("[HKEY_CURRENT_USER\\A]\n\"keep\"=\"1\"\n\n[HKEY_CURRENT_USER\\A\\B]\n\n"
            "[HKEY_CURRENT_USER\\A\\B\\C]\n\"c\"=\"2\"\n"),
       Reg4("[HKEY_CURRENT_USER\\A]\n\"keep\"=\"1\"\n"),
       "DeleteRegKey HKEY_CURRENT_USER \"A\\B\"\n",
       NewKey("HKEY_CURRENT_USER", "A\\B") +
           "WriteRegStr HKEY_CURRENT_USER \"A\\B\\C\" \"c\" \"2\"\n",
       "Warning:\n\t-diff deletes 2 of the 3 keys and 1 of the 2 values of BEFORE: is the source "
       "an export of the same keys?\n"},
      {"a key that loses all its values stays", Reg4("[HKEY_CURRENT_USER\\A]\n\"v\"=\"1\"\n"),
       Reg4("[HKEY_CURRENT_USER\\A]\n"), "DeleteRegValue HKEY_CURRENT_USER \"A\" \"v\"\n",
       "WriteRegStr HKEY_CURRENT_USER \"A\" \"v\" \"1\"\n",
       "Warning:\n\t-diff deletes 0 of the 1 keys and 1 of the 1 values of BEFORE: is the source "
       "an export of the same keys?\n"},
      {"a new key with a value is created by the value", Reg4(""),
       Reg4("[HKEY_CURRENT_USER\\N\\M]\n@=\"x\"\n"),
       "WriteRegStr HKEY_CURRENT_USER \"N\\M\" \"\" \"x\"\n",
       // N is named by neither file: whether it was there before is not known.
       "DeleteRegValue HKEY_CURRENT_USER \"N\\M\" \"\"\nDeleteRegKey /ifempty HKEY_CURRENT_USER "
       "\"N\\M\"\n",
       ""},
      {"a value the source names twice is written by each line once one differs",
       Reg4("[HKEY_CURRENT_USER\\A]\n\"v\"=\"1\"\n"),
       Reg4("[HKEY_CURRENT_USER\\A]\n\"v\"=\"1\"\n\"V\"=\"2\"\n\"v\"=\"1\"\n"),
       "WriteRegStr HKEY_CURRENT_USER \"A\" \"V\" \"2\"\nWriteRegStr HKEY_CURRENT_USER \"A\" "
       "\"v\" \"1\"\n",
       "WriteRegStr HKEY_CURRENT_USER \"A\" \"v\" \"1\"\n", ""},
      {"keys of other roots are kept apart",
       Reg4("[HKEY_LOCAL_MACHINE\\Software\\A]\n\"v\"=\"1\"\n"),
       Reg4("[HKEY_CURRENT_USER\\Software\\A]\n\"v\"=\"1\"\n"),
       "WriteRegStr HKEY_CURRENT_USER \"Software\\A\" \"v\" \"1\"\n"
       "DeleteRegKey HKEY_LOCAL_MACHINE \"Software\\A\"\n",
       "DeleteRegValue HKEY_CURRENT_USER \"Software\\A\" \"v\"\n"
       "DeleteRegKey /ifempty HKEY_CURRENT_USER \"Software\\A\"\n"
       "WriteRegStr HKEY_LOCAL_MACHINE \"Software\\A\" \"v\" \"1\"\n",
       "Warning:\n\t-diff deletes 1 of the 1 keys and 1 of the 1 values of BEFORE: is the source "
       "an export of the same keys?\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Keys are matched within their root: Software\A under HKEY_LOCAL_MACHINE and under
    // HKEY_CURRENT_USER are two keys, so that row has one addition and one deletion instead of no
    // change.
    const DiffRun run = RunDiff(c.before, c.after);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.messages, Crlf(c.messages));
    EXPECT_EQ(run.script, Framed(c.script));
    EXPECT_EQ(run.uninstall, UninstallFramed(c.uninstall));
  }
}

// Some keys change on a machine whatever is installed. The diff passes over a list of them by
// default, -x adds the user's own and -keep-noise takes the list away.
TEST(CaptureDiffTest, NoiseAndFilteredKeysTakeNoPart) {
  // Two of these keys lie on the noise list, the RNG key and a service below ControlSet001. Cache
  // is an ordinary key, which must be reported unless -x names it.
  const std::string before = Reg4(
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\\RNG]\n\"Seed\"=hex:01\n\n"
      "[HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Services\\Old]\n\n"
      "[HKEY_CURRENT_USER\\Software\\Cache]\n\"c\"=\"1\"\n");
  const std::string after = Reg4(
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\\RNG]\n\"Seed\"=hex:02\n\n"
      "[HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Services\\App]\n\"v\"=\"1\"\n\n"
      "[HKEY_CURRENT_USER\\Software\\Cache]\n\"c\"=\"2\"\n");
  // Shared by the rows that leave Cache's own value in the comparison.
  const std::string cache = "WriteRegStr HKEY_CURRENT_USER \"Software\\Cache\" \"c\" \"2\"\n";
  // A filter matches in either letter case and with a short or long root. With \* at its end it
  // covers the keys below and not the key itself, so the value "c" directly in Cache is still
  // written.
  const struct {
    const char* what;
    std::vector<std::string> options;
    std::string script;
  } cases[] = {
      {"the noise list", {}, cache},
      {"-x as well", {"-x", "hkcu\\software\\CACHE"}, ""},
      {"-x for the subkeys keeps the key", {"-x", "HKEY_CURRENT_USER\\Software\\Cache\\*"}, cache},
      {"-keep-noise",
       {"-keep-noise"},
       "WriteRegBin HKEY_LOCAL_MACHINE \"SOFTWARE\\Microsoft\\Cryptography\\RNG\" \"Seed\" 02\n"
       "WriteRegStr HKEY_LOCAL_MACHINE \"SYSTEM\\ControlSet001\\Services\\App\" \"v\" \"1\"\n" +
           cache + "DeleteRegKey HKEY_LOCAL_MACHINE \"SYSTEM\\ControlSet001\\Services\\Old\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DiffRun run = RunDiff(before, after, c.options);
    EXPECT_EQ(run.code, 0);
    // Keys are left out silently: neither the noise list nor -x gives a message.
    EXPECT_EQ(run.messages, "");
    EXPECT_EQ(run.script, Framed(c.script));
  }
}

// A key left out survives the install in every key above it: a key of
// BEFORE that the source lacks is emptied instead of deleted, and the
// uninstall file fills it again.
TEST(CaptureDiffTest, KeysLeftOutSurviveTheDeletionOfTheKeysAboveThem) {
  // In the first row P8\A is missing from the source, but DeleteRegKey on it would take the
  // left-out Cache along. So the script deletes the value "a" and the subkey Other one by one, and
  // A itself stays.
  const struct {
    const char* what;
    std::string before;
    // In the second row P8 is gone from the source altogether. Cache lies two levels below it and
    // is named just through Deep, yet that is enough to keep both A and P8; the value "p" is all
    // that is deleted.
    std::string after;
    // The last row gives no option: the key Bags below Shell is on the noise list, and this
    // protects Shell in the same way as a key named with -x.
    std::vector<std::string> options;
    std::string script;
    // The left-out keys have no line here, since the install did not touch them: in the first row
    // "c" of Cache is not written back, while "a" and "o" are.
    std::string uninstall;
  } cases[] = {
      {"-x below a deleted key",
       Reg4("[HKEY_CURRENT_USER\\P8]\n\n[HKEY_CURRENT_USER\\P8\\A]\n\"a\"=\"1\"\n\n"
            "[HKEY_CURRENT_USER\\P8\\A\\Other]\n\"o\"=\"2\"\n\n"
            "[HKEY_CURRENT_USER\\P8\\A\\Cache]\n\"c\"=\"3\"\n"),
       Reg4("[HKEY_CURRENT_USER\\P8]\n"),
       {"-x", "HKCU\\P8\\A\\Cache"},
       "DeleteRegValue HKEY_CURRENT_USER \"P8\\A\" \"a\"\n"
       "DeleteRegKey HKEY_CURRENT_USER \"P8\\A\\Other\"\n",
       "WriteRegStr HKEY_CURRENT_USER \"P8\\A\" \"a\" \"1\"\n"
       "WriteRegStr HKEY_CURRENT_USER \"P8\\A\\Other\" \"o\" \"2\"\n"},
      {"a left-out key the file names only through a key below it, two levels down",
       Reg4("[HKEY_CURRENT_USER\\P8]\n\"p\"=\"1\"\n\n[HKEY_CURRENT_USER\\P8\\A]\n\n"
            "[HKEY_CURRENT_USER\\P8\\A\\Cache\\Deep]\n\"d\"=\"2\"\n"),
       Reg4("[HKEY_CURRENT_USER\\Q]\n"),
       {"-x", "HKCU\\P8\\A\\Cache"},
       NewKey("HKEY_CURRENT_USER", "Q") + "DeleteRegValue HKEY_CURRENT_USER \"P8\" \"p\"\n",
       "DeleteRegKey /ifempty HKEY_CURRENT_USER \"Q\"\n"
       "WriteRegStr HKEY_CURRENT_USER \"P8\" \"p\" \"1\"\n"},
      {"the subkeys of a deleted key left out",
       Reg4("[HKEY_CURRENT_USER\\P8]\n\n[HKEY_CURRENT_USER\\P8\\A]\n\"a\"=\"1\"\n\n"
            "[HKEY_CURRENT_USER\\P8\\A\\Sub]\n"),
       Reg4("[HKEY_CURRENT_USER\\P8]\n"),
       {"-x", "HKCU\\P8\\A\\*"},
       "DeleteRegValue HKEY_CURRENT_USER \"P8\\A\" \"a\"\n",
       "WriteRegStr HKEY_CURRENT_USER \"P8\\A\" \"a\" \"1\"\n"},
      {"a noise key below a deleted key",
       Reg4("[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\Shell]\n\"s\"=\"1\"\n\n"
            "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\Shell\\Bags\\1]\n"
            "\"Mode\"=dword:00000001\n\n"
            "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\Shell\\Other]\n"),
       Reg4("[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows]\n"),
       {},
       "DeleteRegValue HKEY_CURRENT_USER \"Software\\Microsoft\\Windows\\Shell\" \"s\"\n"
       "DeleteRegKey HKEY_CURRENT_USER \"Software\\Microsoft\\Windows\\Shell\\Other\"\n",
       "WriteRegStr HKEY_CURRENT_USER \"Software\\Microsoft\\Windows\\Shell\" \"s\" \"1\"\n" +
           NewKey("HKEY_CURRENT_USER", "Software\\Microsoft\\Windows\\Shell\\Other")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DiffRun run = RunDiff(c.before, c.after, c.options);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.script, Framed(c.script));
    EXPECT_EQ(run.uninstall, UninstallFramed(c.uninstall));
  }
}

// A damaged file would turn what the damage hides into deletions: the diff
// stops at its first damage, naming it, and writes nothing, unless told to
// go on.
TEST(CaptureDiffTest, ADamagedFileStopsTheDiff) {
  // The undamaged file that the other side of each row is compared with. A reader that lost T\B to
  // damage in the source would report it as deleted, although the machine still had it.
  const std::string whole = Reg4(
      "[HKEY_CURRENT_USER\\T]\n\"a\"=\"1\"\n\n[HKEY_CURRENT_USER\\T\\B]\n"
      "\"b\"=\"2\"\n");
  const std::string source_is = "Error:\n\tThe source \"after.reg\" is damaged, at ";
  const std::string before_is = "Error:\n\tThe BEFORE file \"before.reg\" of -diff is damaged, at ";
  // Every refusal in the table ends with this text, whichever of the two files is damaged;
  // `source_is` and `before_is` tell them apart.
  const std::string consequence =
      ": -diff would take what the damage hides for changes, and wrote nothing; give "
      "-ignore-damage to compare what can be read\n";
  // A NUL is added as std::string(1, '\0'), because a plain literal would end at it when turned
  // into a string. In the UTF-16 row the single "[" is half a character, which makes the number of
  // bytes odd.
  const struct {
    const char* what;
    std::string before;
    std::string after;
    // The reader's own warnings come first, then the error with the first damage in file order.
    // Where a stray line stands before a key with a wrong root, the error names the stray line,
    // although the warning about the root is printed earlier.
    std::string messages;
  } cases[] = {
      {"a NUL in a value", whole,
       Reg4("[HKEY_CURRENT_USER\\T]\n\"a\"=\"1" + std::string(1, '\0') +
            "2\"\n\n[HKEY_CURRENT_USER\\T\\B]\n\"b\"=\"2\"\n"),
       "Warning:\n\t1 malformed value line was skipped: \"\"a\"=\"1\"\n" + source_is +
           "a malformed value line: \"\"a\"=\"1\"" + consequence},
      {"a NUL between lines", whole,
       Reg4("[HKEY_CURRENT_USER\\T]\n\"a\"=\"1\"\n" + std::string(1, '\0') +
            "\n[HKEY_CURRENT_USER\\T\\B]\n\"b\"=\"2\"\n"),
       source_is + "a NUL character, where the registry editor's reading ends" + consequence},
      {"a key line without its ]", whole,
       Reg4("[HKEY_CURRENT_USER\\T]\n\"a\"=\"1\"\n\n[HKEY_CURRENT_USER\\T\\B\n\"b\"=\"2\"\n"),
       "Warning:\n\t1 line without \"=\" was skipped: \"[HKEY_CURRENT_USER\\T\\B\"\n" + source_is +
           "a line without \"=\": \"[HKEY_CURRENT_USER\\T\\B\"" + consequence},
      {"a cut-short end", whole,
       Reg4("[HKEY_CURRENT_USER\\T]\n\"a\"=\"1\"\n\n[HKEY_CURRENT_USER\\T\\B]\n\"b\"=\"2\""),
       "Warning:\n\tThe file may be cut short: its last line has no line end (the last key is "
       "HKEY_CURRENT_USER\\T\\B)\n" +
           source_is + "its last line has no line end, as a file cut short ends" + consequence},
      {"a UTF-16 file cut one byte after a line end", whole,
       Utf16("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\T]\n\"a\"=\"1\"\n\n"
             "[HKEY_CURRENT_USER\\T\\B]\n\"b\"=\"2\"\n") +
           "[",
       "Warning:\n\tThe UTF-16 file has an odd number of bytes: its last byte was not read\n" +
           source_is + "an odd number of bytes, as a UTF-16 file cut short has" + consequence},
      {"a root the editor does not know, after a skipped line", whole,
       Reg4(
           "[HKEY_CURRENT_USER\\T]\n\"a\"=\"1\"\nstray\n\n[HKEY_CURENT_USER\\T\\B]\n\"b\"=\"2\"\n"),
       "Warning:\n\tKey with an invalid root skipped: [HKEY_CURENT_USER\\T\\B] (the registry "
       "editor takes the roots by their long names, such as HKEY_CURRENT_USER)\n"
       "Warning:\n\t1 line without \"=\" was skipped: \"stray\"\n" +
           source_is + "a line without \"=\": \"stray\"" + consequence},
      {"a root the editor does not know, in BEFORE",
       Reg4("[HKEY_CURRENT_USER\\T]\n\"a\"=\"1\"\n\n[HKEY_CURENT_USER\\T\\B]\n\"b\"=\"2\"\n"),
       whole,
       "Warning:\n\tBEFORE file before.reg: Key with an invalid root skipped: "
       "[HKEY_CURENT_USER\\T\\B] (the registry editor takes the roots by their long names, such "
       "as HKEY_CURRENT_USER)\n" +
           before_is + "a key line the registry editor passes over with its values: " +
           "[HKEY_CURENT_USER\\T\\B]" + consequence},
      {"a malformed line in BEFORE",
       Reg4("[HKEY_CURRENT_USER\\T]\n\"a\"=\"1\n\n[HKEY_CURRENT_USER\\T\\B]\n\"b\"=\"2\"\n"), whole,
       "Warning:\n\tBEFORE file before.reg: 1 malformed value line was skipped: \"\"a\"=\"1\"\n" +
           before_is + "a malformed value line: \"\"a\"=\"1\"" + consequence},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DiffRun run = RunDiff(c.before, c.after);
    // Exit code 9 stands here for input that cannot be used, as it does for a BEFORE that is no
    // REG file.
    EXPECT_EQ(run.code, 9);
    EXPECT_EQ(run.messages, Crlf(c.messages));
    // Not even a frame may be left behind: an empty script would look like a diff that found no
    // change.
    EXPECT_FALSE(run.wrote_files);
    // Told to go on, the diff compares what was read.
    const DiffRun going_on = RunDiff(c.before, c.after, {"-ignore-damage"});
    // The same two files again, now with -ignore-damage: the run succeeds and writes. Just the
    // absence of an error is checked, as the warnings about skipped lines may still be there.
    EXPECT_EQ(going_on.code, 0);
    EXPECT_TRUE(going_on.wrote_files);
    EXPECT_EQ(going_on.messages.find("Error"), std::string::npos);
  }
  // Whole files pass; so do a root alone and a root's deletion, which hide
  // no key.
  const DiffRun plain = RunDiff(
      whole, Reg4("[HKEY_CURRENT_USER]\n\n[-HKEY_LOCAL_MACHINE]\n\n" +
                  std::string("[HKEY_CURRENT_USER\\T]\n\"a\"=\"1\"\n\n[HKEY_CURRENT_USER\\T\\B]\n"
                              "\"b\"=\"2\"\n")));
  EXPECT_EQ(plain.code, 0);
  // The empty script also shows that the line [-HKEY_LOCAL_MACHINE] in the source did not become a
  // deletion in the script.
  EXPECT_EQ(plain.script, Framed(""));
}

// A pipe or a FIFO cannot be read a second time: with -un, which reads
// BEFORE again, it is refused unopened; without, it is read once.
// A BEFORE read more than once must be a regular file: a pipe gives its
// bytes only once. A REG source's diff reads it first for the keys it holds
// under two roots, and -un reads it again; only a live source's diff
// without -un reads it once, and then takes a pipe.
TEST(CaptureDiffTest, ABeforeThatIsNoRegularFileIsReadOnceOrRefused) {
  // BEFORE has "v" as 1 and both sources below have it as 2, so a diff that does run gives exactly
  // one line.
  const std::string before = Reg4("[HKEY_CURRENT_USER\\A]\n\"v\"=\"1\"\n");
  const std::string refused =
      Crlf(kIdentityText) +
      Crlf("Error:\n\tThe BEFORE file of -diff \"before.reg\" is no regular file (it is "
           "no regular file): it is read more than once (for the keys it holds under two "
           "roots, and with -un for the uninstall file); save it to a file first\n");
  // The second row has no -un and is refused all the same, because a REG source reads BEFORE twice
  // by itself. The third takes a live key without -un, and so reads it once.
  const struct {
    std::vector<std::string> arguments;
    int exit_code;
    std::string script;  // on standard output
  } cases[] = {
      {{"after.reg", "-diff", "before.reg", "-o", "s.nsh", "-un", "u.nsh"}, 9, ""},
      {{"after.reg", "-diff", "before.reg"}, 9, ""},
      {{R"(HKCU\A)", "-diff", "before.reg"},
       0,
       Framed("WriteRegStr HKCU \"A\" \"v\" \"2\"\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back());
    FakeHost host;
    host.files.files["/work/before.reg"] = before;
    // The path has its bytes but is marked as no regular file, so a refusal comes from the kind of
    // file and not from a missing or empty one.
    host.files.special_files.insert("/work/before.reg");
    // The file and the registry are given the same new value, so that one setup serves the rows
    // with a REG source and the row with a live key.
    host.files.files["/work/after.reg"] = Reg4("[HKEY_CURRENT_USER\\A]\n\"v\"=\"2\"\n");
    host.memory_registry().SetString(RootKey::CurrentUser, "A", "v", "2");
    EXPECT_EQ(RunDriver(c.arguments, host), c.exit_code);
    // Without -o the script goes to standard output. For the refused rows this must be empty: the
    // check has to come before the first line is written.
    EXPECT_EQ(host.files.standard_output, c.script);
    if (c.exit_code == 9) {
      EXPECT_EQ(host.files.standard_error, refused);
    }
    // The first row names these files; a refused run must not create them, and the other rows have
    // no reason to.
    EXPECT_EQ(host.files.files.count("/work/s.nsh"), 0U);
    EXPECT_EQ(host.files.files.count("/work/u.nsh"), 0U);
  }
}

// The uninstall file puts back what the index saw: a BEFORE whose bytes
// changed between its two readings writes no restore lines.
TEST(CaptureDiffTest, ABeforeThatChangesBetweenItsReadingsIsNoticed) {
  // Calls the reader and the restorer directly, without the driver, because the file has to change
  // between the two readings and a whole run leaves no place for that.
  testing::FakeFileSystem files;
  files.files["/work/before.reg"] = Reg4("[HKEY_CURRENT_USER\\A]\n\"v\"=\"1\"\n");
  CapturedStreams streams;
  TextRules rules;
  rules.Seal();
  CaptureDiff diff(rules.text);
  const RunContext run{streams.messages, rules};
  // An ASSERT, since everything below depends on a complete index. BeforeReadings::Twice announces
  // that the file will be read again, which the restore then does.
  ASSERT_EQ(IndexRegFile(run, diff, files, "before.reg", BeforeReadings::Twice),
            RegFileStatus::Converted);
  // The same bytes read again put the value back.
  RestoreFromRegFile(run, streams.script, diff, files, "before.reg");
  // One digit differs and the length stays the same, so comparing the size of the file would not
  // be enough to notice the change.
  files.files["/work/before.reg"] = Reg4("[HKEY_CURRENT_USER\\A]\n\"v\"=\"2\"\n");
  CapturedStreams again;
  EXPECT_THROW(RestoreFromRegFile(run, again.script, diff, files, "before.reg"), ConversionError);
}

// Maps make the installed folder the target machine's in the data the
// install writes. BEFORE's own text comes back as it was, and no value
// name is mapped: a name is what the registry finds the value by.
TEST(CaptureDiffTest, MapsActOnTheInstallsDataAndTheUninstallFilePutsBeforeBack) {
  // The mapped folder stands both in data and in value names. Four backslashes in this source are
  // two in the REG file and one in the registry, so the data is C:\Apps\Tool\old.exe.
  const std::string before = Reg4(
      "[HKEY_CURRENT_USER\\M]\n"
      "\"p\"=\"C:\\\\Apps\\\\Tool\\\\old.exe\"\n"
      "\"C:\\\\Apps\\\\Tool\\\\n\"=\"x\"\n"
      "\"C:\\\\Apps\\\\Tool\\\\gone\"=\"g\"\n");
  const std::string after = Reg4(
      "[HKEY_CURRENT_USER\\M]\n"
      "\"p\"=\"C:\\\\Apps\\\\Tool\\\\new.exe\"\n"
      "\"C:\\\\Apps\\\\Tool\\\\n\"=\"C:\\\\Apps\\\\Tool\"\n"
      "\"C:\\\\Apps\\\\Tool\\\\added\"=\"a\"\n");
  const DiffRun run = RunDiff(before, after, {"-map", R"(C:\Apps\Tool=$INSTDIR)"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.messages, "");
  // Data that is the folder alone becomes $INSTDIR, and data below it keeps its rest, as in
  // $INSTDIR\new.exe. Names stay as they were even in the deletion, which would otherwise look for
  // a value that does not exist.
  EXPECT_EQ(run.script,
            Framed("WriteRegStr HKEY_CURRENT_USER \"M\" \"p\" \"$INSTDIR\\new.exe\"\n"
                   "WriteRegStr HKEY_CURRENT_USER \"M\" \"C:\\Apps\\Tool\\n\" \"$INSTDIR\"\n"
                   "WriteRegStr HKEY_CURRENT_USER \"M\" \"C:\\Apps\\Tool\\added\" \"a\"\n"
                   "DeleteRegValue HKEY_CURRENT_USER \"M\" \"C:\\Apps\\Tool\\gone\"\n"));
  // Nothing is mapped here, not even the data: the uninstall file must write C:\Apps\Tool\old.exe
  // back as BEFORE had it, wherever the product was installed.
  EXPECT_EQ(
      run.uninstall,
      UninstallFramed("DeleteRegValue HKEY_CURRENT_USER \"M\" \"C:\\Apps\\Tool\\added\"\n"
                      "WriteRegStr HKEY_CURRENT_USER \"M\" \"p\" \"C:\\Apps\\Tool\\old.exe\"\n"
                      "WriteRegStr HKEY_CURRENT_USER \"M\" \"C:\\Apps\\Tool\\n\" \"x\"\n"
                      "WriteRegStr HKEY_CURRENT_USER \"M\" \"C:\\Apps\\Tool\\gone\" \"g\"\n"));
}

// NSIS has no instruction of its own for some types. This follows one such value, a REG_QWORD that
// the install deletes, through the uninstall file with and without the System plug-in.
TEST(CaptureDiffTest, ValuesTheUninstallFileCannotPutBackExactlyAreNamed) {
  // hex(b) is the REG file's form of REG_QWORD: eight bytes with the lowest first, here the number
  // 1. The source lacks "q", so putting it back falls to the uninstall file.
  const std::string before =
      Reg4("[HKEY_CURRENT_USER\\A]\n\"q\"=hex(b):01,00,00,00,00,00,00,00\n\"s\"=\"x\"\n");
  const std::string after = Reg4("[HKEY_CURRENT_USER\\A]\n\"s\"=\"y\"\n");
  // Without the plug-in the value comes back with its bytes, not its type.
  const DiffRun plain = RunDiff(before, after, {"-noplugin"});
  EXPECT_EQ(plain.code, 0);
  // The bytes are written in the order in which the registry stores them, so the data survives and
  // just the type is lost. "s" has a type NSIS can write and comes back exactly.
  EXPECT_EQ(plain.uninstall,
            UninstallFramed("WriteRegBin HKEY_CURRENT_USER \"A\" \"q\" 0100000000000000\n"
                            "WriteRegStr HKEY_CURRENT_USER \"A\" \"s\" \"x\"\n"));
  EXPECT_EQ(plain.messages,
            Crlf("Warning:\n\tThe uninstall file cannot put back 1 value exactly: NSIS cannot "
                 "write its type without the System plug-in (-noplugin), and it is written back "
                 "as REG_BINARY with the same bytes:\n"
                 "\tHKEY_CURRENT_USER\\A, value \"q\" (REG_QWORD)\n"));
  // With it the type comes back too, and nothing is named.
  const DiffRun exact = RunDiff(before, after);
  EXPECT_EQ(exact.code, 0);
  EXPECT_EQ(exact.messages, "");
  // How the plug-in is called is left open here: the two checks ask that "q" is restored and that
  // it is not restored as REG_BINARY.
  EXPECT_EQ(exact.uninstall.find("WriteRegBin"), std::string::npos);
  EXPECT_NE(exact.uninstall.find("\"q\""), std::string::npos);
}

// A line such as "v"=- states an intention, not a value that was there, so it must neither be
// compared nor copied into the script.
TEST(CaptureDiffTest, DeletionLinesOfEitherFileCountForNothing) {
  // Two such lines stand in each file. If "v"=- counted as a value of BEFORE, which the source
  // lacks, the script would hold a DeleteRegValue for it.
  const DiffRun run =
      RunDiff(Reg4("[-HKEY_CURRENT_USER\\Old]\n\n[HKEY_CURRENT_USER\\A]\n\"v\"=-\n"),
              Reg4("[HKEY_CURRENT_USER\\A]\n\"w\"=-\n\"x\"=-\n"));
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.script, Framed(""));
  // Each file gets its own warning with its own count, BEFORE's first, so that lines without
  // effect do not pass unnoticed.
  EXPECT_EQ(run.messages,
            Crlf("Warning:\n\t2 deletion lines of BEFORE count for nothing: -diff compares the "
                 "keys and values each file names\n"
                 "Warning:\n\t2 deletion lines of the source count for nothing: -diff compares "
                 "the keys and values each file names\n"));
}

// A live source is the part of the registry below the key given. BEFORE may be an export of more
// than that, and the rest of it says nothing about the walk.
TEST(CaptureDiffTest, ALiveKeyIsComparedWithTheKeysOfBeforeItWalks) {
  FakeHost host;
  // The machine after the change: "same" is as in BEFORE, while "new" and the key Sub have been
  // added. "gone" is missing here, which makes it a deletion.
  host.memory_registry().SetString(RootKey::CurrentUser, R"(Software\App)", "same", "1");
  host.memory_registry().SetString(RootKey::CurrentUser, R"(Software\App)", "new", "2");
  host.memory_registry().SetDword(RootKey::CurrentUser, R"(Software\App\Sub)", "d", 7);
  // Other is in BEFORE but not in the registry. Compared without regard to the walk, it would look
  // deleted.
  host.files.files["/work/before.reg"] = Reg4(
      "[HKEY_CURRENT_USER\\Software\\App]\n\"same\"=\"1\"\n\"gone\"=\"3\"\n\n"
      "[HKEY_CURRENT_USER\\Software\\Other]\n\"o\"=\"1\"\n");
  EXPECT_EQ(RunDriver({R"(HKCU\Software\App)", "-r", "-diff", "before.reg", "-un", "u.nsh"}, host),
            0);
  // Software\Other lies outside the walk: it is not deleted.
  EXPECT_EQ(host.files.standard_output,
            Framed("WriteRegStr HKCU \"Software\\App\" \"new\" \"2\"\n"
                   "WriteRegDWORD HKCU \"Software\\App\\Sub\" \"d\" 0x7\n"
                   "DeleteRegValue HKCU \"Software\\App\" \"gone\"\n"));
  // Lines that undo additions spell the root as the command line did, HKCU; the line that restores
  // "gone" spells it as BEFORE does, HKEY_CURRENT_USER. Both name the same root.
  EXPECT_EQ(host.files.files["/work/u.nsh"],
            UninstallFramed("DeleteRegValue HKCU \"Software\\App\" \"new\"\n"
                            "DeleteRegValue HKCU \"Software\\App\\Sub\" \"d\"\n"
                            "DeleteRegKey /ifempty HKCU \"Software\\App\\Sub\"\n"
                            "WriteRegStr HKEY_CURRENT_USER \"Software\\App\" \"gone\" \"3\"\n"));
}

// Each row stops at one check made before any output is opened, and no row may leave anything on
// standard output.
TEST(CaptureDiffTest, RefusedArgumentsEndTheRunBeforeAnyOutput) {
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    // 3 is a wrong argument, 1 a BEFORE that is not found, 9 a BEFORE that is no REG file, and 7
    // an output that would overwrite BEFORE.
    int code;
    // TEXT of a map goes into an NSIS string as it stands, so a quote in it would end that string.
    // ${U+0022} is refused as well, since makensis expands it to the same quote.
    std::string messages;
  } cases[] = {
      {"-diff without a file", {"after.reg", "-diff"}, 3, "Error:\n\tBEFORE file expected\n"},
      {"a BEFORE file that is missing",
       {"after.reg", "-diff", "missing.reg"},
       1,
       "Error:\n\tBEFORE file of -diff not found: missing.reg\n"},
      {"a BEFORE file that is no REG file",
       {"after.reg", "-diff", "notes.txt"},
       9,
       "Error:\n\tThe file does not begin with a registry editor header and holds no key: "
       "\"notes.txt\" is no REG file; nothing was converted or written\n"},
      {"-x without a key", {"after.reg", "-x"}, 3, "Error:\n\tKey to leave out expected\n"},
      {"-x without a root",
       {"after.reg", "-x", "Software\\App"},
       3,
       "Error:\n\t-x Software\\App: no key with its root, such as HKCU\\Software\\App or "
       "HKEY_LOCAL_MACHINE\\Software\\App\\*\n"},
      {"-map without its argument",
       {"after.reg", "-map"},
       3,
       "Error:\n\tFolder map PATH=TEXT expected\n"},
      {"-map with text that breaks the string",
       {"after.reg", "-map", "C:\\App=a\"b"},
       3,
       "Error:\n\t-map C:\\App=a\"b is refused: its TEXT is refused: it holds a double quote, "
       "which would end the string; write $\\\" for one\n"},
      {"-map with a symbol that makensis expands to a quote",
       {"after.reg", "-map", "C:\\App=${U+0022}"},
       3,
       "Error:\n\t-map C:\\App=${U+0022} is refused: its TEXT is refused: it holds "
       "\"${U+0022}\", a double quote, a dollar sign or a control character, which would end or "
       "break the string; write $\\\", $$, $\\r, $\\n or $\\t\n"},
      {"the script over BEFORE",
       {"after.reg", "-diff", "before.reg", "-o", "before.reg"},
       7,
       "Error:\n\tOutput or uninstall file is the BEFORE file of -diff\n"},
      {"the uninstall file over BEFORE",
       {"after.reg", "-diff", "before.reg", "-un", "/work/before.reg"},
       7,
       "Error:\n\tOutput or uninstall file is the BEFORE file of -diff\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host;
    // The last two rows aim an output at this file, once by its relative and once by its full
    // path. Both spellings must be recognised as BEFORE.
    host.files.files["/work/before.reg"] = Reg4("[HKEY_CURRENT_USER\\A]\n");
    host.files.files["/work/after.reg"] = Reg4("[HKEY_CURRENT_USER\\A]\n");
    host.files.files["/work/notes.txt"] = "just notes\r\n";
    EXPECT_EQ(RunDriver(c.arguments, host), c.code);
    // The whole of standard error is compared, so a second message after the first refusal would
    // fail the test too.
    EXPECT_EQ(host.files.standard_error, Crlf(kIdentityText) + Crlf(c.messages));
    EXPECT_EQ(host.files.standard_output, "");
    // Shows that the file was not emptied by opening it for output before the check.
    EXPECT_EQ(host.files.files["/work/before.reg"], Reg4("[HKEY_CURRENT_USER\\A]\n"));
  }
}

// -x and -map are options of any conversion, while -keep-noise and -ignore-damage have a meaning
// with -diff alone and are otherwise reported and passed over.
TEST(CaptureDiffTest, FiltersAndMapsWorkWithoutDiff) {
  FakeHost host;
  host.files.files["/work/app.reg"] = Reg4(
      "[HKEY_CURRENT_USER\\Software\\App]\n\"p\"=\"C:\\\\Apps\\\\Tool\\\\t.exe\"\n"
      "\"C:\\\\Apps\\\\Tool\\\\t.dll\"=dword:00000001\n\n"
      "[HKEY_CURRENT_USER\\Software\\App\\Cache]\n\"c\"=\"1\"\n\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\\RNG]\n\"Seed\"=hex:01\n");
  // The map is typed in lower case and still matches C:\Apps\Tool in the data. App\* leaves out
  // Cache but keeps the values of App itself.
  EXPECT_EQ(RunDriver({"app.reg", "-x", "HKCU\\Software\\App\\*", "-map", "c:\\apps\\tool=$INSTDIR",
                       "-keep-noise", "-ignore-damage"},
                      host),
            0);
  // Without -diff the noise list is not applied.
  EXPECT_EQ(
      host.files.standard_output,
      Framed("WriteRegStr HKEY_CURRENT_USER \"Software\\App\" \"p\" \"$INSTDIR\\t.exe\"\n"
             // A name is never mapped: the value is found by it.
             "WriteRegDWORD HKEY_CURRENT_USER \"Software\\App\" \"C:\\Apps\\Tool\\t.dll\" 0x1\n"
             "WriteRegBin HKEY_LOCAL_MACHINE \"SOFTWARE\\Microsoft\\Cryptography\\RNG\" "
             "\"Seed\" 01\n"));
  // The two misplaced options bring a warning each and do not change the exit code, which stays 0.
  EXPECT_EQ(host.files.standard_error,
            Crlf(kIdentityText) + Crlf("Warning:\n\tUse option -keep-noise only with -diff\n"
                                       "Warning:\n\tUse option -ignore-damage only with -diff\n"));
}

// The filters of -x applied to a walk of the live registry, where they decide which keys the walk
// may enter and write.
TEST(CaptureDiffTest, FiltersLeaveOutLiveKeys) {
  // Leaving out K\Sub takes K\Sub\Deep with it, so "w" is missing from every row. Leaving out K,
  // the key the walk starts at, gives an empty script and still counts as success.
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    std::string script;
  } cases[] = {
      {"a subtree",
       {R"(HKCU\K)", "-r", "-x", R"(HKEY_CURRENT_USER\k\SUB)"},
       "WriteRegStr HKCU \"K\" \"v\" \"1\"\nWriteRegStr HKCU \"K\\Other\" \"o\" \"3\"\n"},
      {"the subkeys only",
       {R"(HKCU\K)", "-r", "-x", R"(HKCU\K\*)"},
       "WriteRegStr HKCU \"K\" \"v\" \"1\"\n"},
      {"the key itself", {R"(HKCU\K)", "-r", "-x", R"(HKCU\K)"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host;
    host.memory_registry().SetString(RootKey::CurrentUser, "K", "v", "1");
    // Sub has no value of its own and exists through Deep, so the filter has to act on a key from
    // which no line would come by itself.
    host.memory_registry().SetString(RootKey::CurrentUser, R"(K\Sub\Deep)", "w", "2");
    host.memory_registry().SetString(RootKey::CurrentUser, R"(K\Other)", "o", "3");
    EXPECT_EQ(RunDriver(c.arguments, host), 0);
    EXPECT_EQ(host.files.standard_output, Framed(c.script));
    EXPECT_EQ(host.files.standard_error, Crlf(kIdentityText));
  }
}

}  // namespace
}  // namespace kalvoren
