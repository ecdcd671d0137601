// Option -diff and the options around it, through the whole run: the
// script that turns BEFORE into the source, and the uninstall file that
// turns it back.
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
using testing::NewKey;
using testing::UninstallFramed;

// A REGEDIT4 file of `body`, whose lines end with "\n".
std::string Reg4(std::string_view body) {
  return Crlf("REGEDIT4\n\n" + std::string(body));
}

struct DiffRun {
  int code = 0;
  std::string script;
  std::string uninstall;
  std::string messages;  // after the identity text
};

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
  run.script = host.files.files["/work/s.nsh"];
  run.uninstall = host.files.files["/work/u.nsh"];
  run.messages = host.files.standard_error.substr(Crlf(kIdentityText).size());
  return run;
}

// Every kind of change at once; each line of both files is checked.
TEST(CaptureDiffTest, TheScriptTurnsBeforeIntoAfterAndTheUninstallFileBack) {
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

TEST(CaptureDiffTest, WhatDoesNotChangeWritesNothing) {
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DiffRun run = RunDiff(c.before, c.after);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.messages, "");
    EXPECT_EQ(run.script, Framed(""));
    EXPECT_EQ(run.uninstall, UninstallFramed(""));
  }
}

TEST(CaptureDiffTest, KeysAndValuesAddedOrDeleted) {
  const struct {
    const char* what;
    std::string before;
    std::string after;
    std::string script;
    std::string uninstall;
  } cases[] = {
      {"a deleted subtree gets one line for its top key",
       Reg4("[HKEY_CURRENT_USER\\A]\n\"keep\"=\"1\"\n\n[HKEY_CURRENT_USER\\A\\B]\n\n"
            "[HKEY_CURRENT_USER\\A\\B\\C]\n\"c\"=\"2\"\n"),
       Reg4("[HKEY_CURRENT_USER\\A]\n\"keep\"=\"1\"\n"),
       "DeleteRegKey HKEY_CURRENT_USER \"A\\B\"\n",
       NewKey("HKEY_CURRENT_USER", "A\\B") +
           "WriteRegStr HKEY_CURRENT_USER \"A\\B\\C\" \"c\" \"2\"\n"},
      {"a key that loses all its values stays", Reg4("[HKEY_CURRENT_USER\\A]\n\"v\"=\"1\"\n"),
       Reg4("[HKEY_CURRENT_USER\\A]\n"), "DeleteRegValue HKEY_CURRENT_USER \"A\" \"v\"\n",
       "WriteRegStr HKEY_CURRENT_USER \"A\" \"v\" \"1\"\n"},
      {"a new key with a value is created by the value", Reg4(""),
       Reg4("[HKEY_CURRENT_USER\\N\\M]\n@=\"x\"\n"),
       "WriteRegStr HKEY_CURRENT_USER \"N\\M\" \"\" \"x\"\n",
       // N is named by neither file: whether it was there before is not known.
       "DeleteRegValue HKEY_CURRENT_USER \"N\\M\" \"\"\nDeleteRegKey /ifempty HKEY_CURRENT_USER "
       "\"N\\M\"\n"},
      {"a value the source names twice is written by each line once one differs",
       Reg4("[HKEY_CURRENT_USER\\A]\n\"v\"=\"1\"\n"),
       Reg4("[HKEY_CURRENT_USER\\A]\n\"v\"=\"1\"\n\"V\"=\"2\"\n\"v\"=\"1\"\n"),
       "WriteRegStr HKEY_CURRENT_USER \"A\" \"V\" \"2\"\nWriteRegStr HKEY_CURRENT_USER \"A\" "
       "\"v\" \"1\"\n",
       "WriteRegStr HKEY_CURRENT_USER \"A\" \"v\" \"1\"\n"},
      {"keys of other roots are kept apart",
       Reg4("[HKEY_LOCAL_MACHINE\\Software\\A]\n\"v\"=\"1\"\n"),
       Reg4("[HKEY_CURRENT_USER\\Software\\A]\n\"v\"=\"1\"\n"),
       "WriteRegStr HKEY_CURRENT_USER \"Software\\A\" \"v\" \"1\"\n"
       "DeleteRegKey HKEY_LOCAL_MACHINE \"Software\\A\"\n",
       "DeleteRegValue HKEY_CURRENT_USER \"Software\\A\" \"v\"\n"
       "DeleteRegKey /ifempty HKEY_CURRENT_USER \"Software\\A\"\n"
       "WriteRegStr HKEY_LOCAL_MACHINE \"Software\\A\" \"v\" \"1\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DiffRun run = RunDiff(c.before, c.after);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.messages, "");
    EXPECT_EQ(run.script, Framed(c.script));
    EXPECT_EQ(run.uninstall, UninstallFramed(c.uninstall));
  }
}

TEST(CaptureDiffTest, NoiseAndFilteredKeysTakeNoPart) {
  const std::string before = Reg4(
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\\RNG]\n\"Seed\"=hex:01\n\n"
      "[HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Services\\Old]\n\n"
      "[HKEY_CURRENT_USER\\Software\\Cache]\n\"c\"=\"1\"\n");
  const std::string after = Reg4(
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\\RNG]\n\"Seed\"=hex:02\n\n"
      "[HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Services\\App]\n\"v\"=\"1\"\n\n"
      "[HKEY_CURRENT_USER\\Software\\Cache]\n\"c\"=\"2\"\n");
  const std::string cache = "WriteRegStr HKEY_CURRENT_USER \"Software\\Cache\" \"c\" \"2\"\n";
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
    EXPECT_EQ(run.messages, "");
    EXPECT_EQ(run.script, Framed(c.script));
  }
}

TEST(CaptureDiffTest, ValuesTheUninstallFileCannotPutBackExactlyAreNamed) {
  const std::string before =
      Reg4("[HKEY_CURRENT_USER\\A]\n\"q\"=hex(b):01,00,00,00,00,00,00,00\n\"s\"=\"x\"\n");
  const std::string after = Reg4("[HKEY_CURRENT_USER\\A]\n\"s\"=\"y\"\n");
  // Without the plug-in the value comes back with its bytes, not its type.
  const DiffRun plain = RunDiff(before, after, {"-noplugin"});
  EXPECT_EQ(plain.code, 0);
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
  EXPECT_EQ(exact.uninstall.find("WriteRegBin"), std::string::npos);
  EXPECT_NE(exact.uninstall.find("\"q\""), std::string::npos);
}

TEST(CaptureDiffTest, DeletionLinesOfEitherFileCountForNothing) {
  const DiffRun run =
      RunDiff(Reg4("[-HKEY_CURRENT_USER\\Old]\n\n[HKEY_CURRENT_USER\\A]\n\"v\"=-\n"),
              Reg4("[HKEY_CURRENT_USER\\A]\n\"w\"=-\n\"x\"=-\n"));
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.script, Framed(""));
  EXPECT_EQ(run.messages,
            Crlf("Warning:\n\t2 deletion lines of BEFORE count for nothing: -diff compares the "
                 "keys and values each file names\n"
                 "Warning:\n\t2 deletion lines of the source count for nothing: -diff compares "
                 "the keys and values each file names\n"));
}

TEST(CaptureDiffTest, ALiveKeyIsComparedWithTheKeysOfBeforeItWalks) {
  FakeHost host;
  host.memory_registry().SetString(RootKey::CurrentUser, R"(Software\App)", "same", "1");
  host.memory_registry().SetString(RootKey::CurrentUser, R"(Software\App)", "new", "2");
  host.memory_registry().SetDword(RootKey::CurrentUser, R"(Software\App\Sub)", "d", 7);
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
  EXPECT_EQ(host.files.files["/work/u.nsh"],
            UninstallFramed("DeleteRegValue HKCU \"Software\\App\" \"new\"\n"
                            "DeleteRegValue HKCU \"Software\\App\\Sub\" \"d\"\n"
                            "DeleteRegKey /ifempty HKCU \"Software\\App\\Sub\"\n"
                            "WriteRegStr HKEY_CURRENT_USER \"Software\\App\" \"gone\" \"3\"\n"));
}

TEST(CaptureDiffTest, RefusedArgumentsEndTheRunBeforeAnyOutput) {
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    int code;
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
    host.files.files["/work/before.reg"] = Reg4("[HKEY_CURRENT_USER\\A]\n");
    host.files.files["/work/after.reg"] = Reg4("[HKEY_CURRENT_USER\\A]\n");
    host.files.files["/work/notes.txt"] = "just notes\r\n";
    EXPECT_EQ(RunDriver(c.arguments, host), c.code);
    EXPECT_EQ(host.files.standard_error, Crlf(kIdentityText) + Crlf(c.messages));
    EXPECT_EQ(host.files.standard_output, "");
    EXPECT_EQ(host.files.files["/work/before.reg"], Reg4("[HKEY_CURRENT_USER\\A]\n"));
  }
}

TEST(CaptureDiffTest, FiltersAndMapsWorkWithoutDiff) {
  FakeHost host;
  host.files.files["/work/app.reg"] = Reg4(
      "[HKEY_CURRENT_USER\\Software\\App]\n\"p\"=\"C:\\\\Apps\\\\Tool\\\\t.exe\"\n\n"
      "[HKEY_CURRENT_USER\\Software\\App\\Cache]\n\"c\"=\"1\"\n\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\\RNG]\n\"Seed\"=hex:01\n");
  EXPECT_EQ(RunDriver({"app.reg", "-x", "HKCU\\Software\\App\\*", "-map", "c:\\apps\\tool=$INSTDIR",
                       "-keep-noise"},
                      host),
            0);
  // Without -diff the noise list is not applied.
  EXPECT_EQ(host.files.standard_output,
            Framed("WriteRegStr HKEY_CURRENT_USER \"Software\\App\" \"p\" \"$INSTDIR\\t.exe\"\n"
                   "WriteRegBin HKEY_LOCAL_MACHINE \"SOFTWARE\\Microsoft\\Cryptography\\RNG\" "
                   "\"Seed\" 01\n"));
  EXPECT_EQ(host.files.standard_error,
            Crlf(kIdentityText) + Crlf("Warning:\n\tUse option -keep-noise only with -diff\n"));
}

TEST(CaptureDiffTest, FiltersLeaveOutLiveKeys) {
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
    host.memory_registry().SetString(RootKey::CurrentUser, R"(K\Sub\Deep)", "w", "2");
    host.memory_registry().SetString(RootKey::CurrentUser, R"(K\Other)", "o", "3");
    EXPECT_EQ(RunDriver(c.arguments, host), 0);
    EXPECT_EQ(host.files.standard_output, Framed(c.script));
    EXPECT_EQ(host.files.standard_error, Crlf(kIdentityText));
  }
}

}  // namespace
}  // namespace kalvoren
