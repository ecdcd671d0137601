// Option -shctx: the keys of the user's and the machine's hive take the root
// SHCTX, the classes go below its Software\Classes, alone and with -64; the
// warning for keys that become one; live keys; the uninstall file's roots.
// Whole runs through the driver with the fake host.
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

// Expected start of standard error in the runs below that compare it. A run without warnings must
// print this and nothing more, so those tests also catch an unexpected message.
const std::string kIdentity = Crlf(kIdentityText);
// In NSIS, StrCmp jumps +2 when both strings are equal, which skips the one instruction after it.
// Where the two program folders are the same, as on a 32-bit system, SetRegView 64 is therefore
// not run. The pair must stay adjacent: a line put between them would be skipped instead.
const std::string kEnter = "StrCmp $PROGRAMFILES32 $PROGRAMFILES64 +2\nSetRegView 64\n";
// The same test guards the way back, so the view is restored only where kEnter switched it;
// "lastused" returns to the view that was set before.
const std::string kLeave = "StrCmp $PROGRAMFILES32 $PROGRAMFILES64 +2\nSetRegView lastused\n";

// Passes itself to the driver as the host, so input files are set up in host.files before Run and
// the output is read from there afterwards.
struct ContextHost : FakeHost {
  int Run(const std::vector<std::string>& arguments) { return RunDriver(arguments, *this); }
};

// Keys of all three roots in either case, a classes key followed by its
// own subkey and by the same path spelled under the user's hive, a key
// whose escape changes it, a deletion and a root the option leaves alone.
constexpr std::string_view kSource =
    "REGEDIT4\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\App]\r\n\"a\"=\"1\"\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Vendor]\r\n\"b\"=dword:00000002\r\n\r\n"
    "[HKEY_CLASSES_ROOT\\.app]\r\n@=\"App.Doc\"\r\n\r\n"
    "[HKEY_CLASSES_ROOT\\App.Doc]\r\n\r\n"
    "[HKEY_CLASSES_ROOT\\App.Doc\\shell\\open\\command]\r\n@=\"x\"\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\Classes\\App.Doc\\More]\r\n\"c\"=\"3\"\r\n\r\n"
    "[hkey_classes_root\\a$b]\r\n\"d\"=\"4\"\r\n\r\n"
    "[-HKEY_CLASSES_ROOT\\Old]\r\n\r\n"
    "[HKEY_USERS\\.DEFAULT\\Software\\App]\r\n\"u\"=\"5\"\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\App\\Sub]\r\n\"e\"=\"6\"\r\n";

// One source is run three ways and each run is compared as whole text, so a lost, added or
// reordered line fails as well as a wrong root.
TEST(ShellContextTest, RegFileKeysTakeTheShellContextsRoot) {
  // The hive's name gives way to SHCTX and the path stays, while a classes key also gains a
  // prefix: HKEY_CLASSES_ROOT\.app becomes SHCTX "Software\Classes\.app". The dollar sign of a$b
  // is doubled because a single one starts a variable in NSIS. The HKEY_USERS key keeps its root.
  const std::string body =
      "WriteRegStr SHCTX \"Software\\App\" \"a\" \"1\"\n"
      "WriteRegDWORD SHCTX \"Software\\Vendor\" \"b\" 0x2\n"
      "WriteRegStr SHCTX \"Software\\Classes\\.app\" \"\" \"App.Doc\"\n" +
      testing::NewKey("SHCTX", "Software\\Classes\\App.Doc") +
      "WriteRegStr SHCTX \"Software\\Classes\\App.Doc\\shell\\open\\command\" \"\" \"x\"\n"
      "WriteRegStr SHCTX \"Software\\Classes\\App.Doc\\More\" \"c\" \"3\"\n"
      "WriteRegStr SHCTX \"Software\\Classes\\a$$b\" \"d\" \"4\"\n"
      "DeleteRegKey SHCTX \"Software\\Classes\\Old\"\n"
      "WriteRegStr HKEY_USERS \".DEFAULT\\Software\\App\" \"u\" \"5\"\n"
      "WriteRegStr SHCTX \"Software\\App\\Sub\" \"e\" \"6\"\n";
  // With -64 the lines of SHCTX run in the 64-bit view's frame.
  const std::size_t users_line = body.find("WriteRegStr HKEY_USERS");
  // The search text includes \Sub because the first line of the body also writes to Software\App.
  // Both searches must succeed: substr throws std::out_of_range when it is asked to start at npos.
  const std::size_t last_line = body.find("WriteRegStr SHCTX \"Software\\App\\Sub\"");
  // The HKEY_USERS line must run in the default view, so the frame is left before it and entered
  // again for the one SHCTX line that follows. That gives two frames around three pieces of the
  // body.
  const std::string body64 = kEnter + body.substr(0, users_line) + kLeave +
                             body.substr(users_line, last_line - users_line) + kEnter +
                             body.substr(last_line) + kLeave;
  // Without the option (a mistyped one) the roots stay as the file has them.
  const std::string plain =
      "WriteRegStr HKEY_CURRENT_USER \"Software\\App\" \"a\" \"1\"\n"
      "WriteRegDWORD HKEY_LOCAL_MACHINE \"Software\\Vendor\" \"b\" 0x2\n"
      "WriteRegStr HKEY_CLASSES_ROOT \".app\" \"\" \"App.Doc\"\n" +
      testing::NewKey("HKEY_CLASSES_ROOT", "App.Doc") +
      "WriteRegStr HKEY_CLASSES_ROOT \"App.Doc\\shell\\open\\command\" \"\" \"x\"\n"
      "WriteRegStr HKEY_CURRENT_USER \"Software\\Classes\\App.Doc\\More\" \"c\" \"3\"\n"
      "WriteRegStr HKEY_CLASSES_ROOT \"a$$b\" \"d\" \"4\"\n"
      "DeleteRegKey HKEY_CLASSES_ROOT \"Old\"\n"
      "WriteRegStr HKEY_USERS \".DEFAULT\\Software\\App\" \"u\" \"5\"\n"
      "WriteRegStr HKEY_CURRENT_USER \"Software\\App\\Sub\" \"e\" \"6\"\n";
  // The third row shows that options are matched by letter case: -SHCTX only earns a warning, and
  // the script comes out as if no option had been given.
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    std::string messages;  // after the identity text
    std::string body;
  } cases[] = {
      {"-shctx", {"a.reg", "-shctx"}, "", body},
      {"-shctx -64", {"a.reg", "-64", "-shctx"}, "", body64},
      {"a whole argument in its letter case",
       {"a.reg", "-SHCTX"},
       "Warning:\n\tUnknown option -SHCTX ignored\n",
       plain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ContextHost host;
    host.files.files["/work/a.reg"] = std::string(kSource);
    // Zero is expected for the mistyped option too; a warning does not make the run fail.
    EXPECT_EQ(host.Run(c.arguments), 0);
    EXPECT_EQ(host.files.standard_error, kIdentity + Crlf(c.messages));
    EXPECT_EQ(host.files.standard_output, Framed(c.body));
  }
}

// A pair counts when the same path, compared without regard to letter case, is named under both
// hives. Neither the order of the sections nor a deletion mark matters. A repeat within one hive,
// a parent and its child, or a classes key beside a hive's own classes makes no pair.
TEST(ShellContextTest, APathNamedUnderBothTheUsersAndTheMachinesHiveIsCounted) {
  const std::string header = "REGEDIT4\r\n\r\n";
  // In the row with several keys, A is named twice in each hive but counts once, B\C counts
  // although the machine's hive comes first, and Software\Classes\.x is the third; D has no
  // partner. Hence 3, with A as the first. In the first row the message spells the path as the
  // later section does.
  const struct {
    const char* what;
    std::string sections;
    std::vector<std::string> options;
    std::string warning;  // empty: none
  } cases[] = {
      {"one key in both hives, in other letter cases",
       "[HKEY_CURRENT_USER\\Software\\App]\r\n\"a\"=\"1\"\r\n\r\n[hkey_local_"
       "machine\\SOFTWARE\\app]\r\n",
       {"-shctx"},
       "1 key is named under both HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE; with -shctx both "
       "are one key: SHCTX\\SOFTWARE\\app"},
      {"a deletion counts, with -64 too",
       "[-HKEY_LOCAL_MACHINE\\Software\\App]\r\n\r\n[HKEY_CURRENT_USER\\Software\\App]\r\n\"a\"="
       "\"1\"\r\n",
       {"-shctx", "-64"},
       "1 key is named under both HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE; with -shctx both "
       "are one key: SHCTX\\Software\\App"},
      {"several keys, each counted once",
       "[HKEY_CURRENT_USER\\A]\r\n[HKEY_LOCAL_MACHINE\\A]\r\n[HKEY_CURRENT_USER\\A]\r\n[HKEY_LOCAL_"
       "MACHINE\\A]\r\n[HKEY_LOCAL_MACHINE\\B\\C]\r\n[HKEY_CURRENT_USER\\B\\C]\r\n"
       "[HKEY_CURRENT_USER\\Software\\Classes\\.x]\r\n[HKEY_LOCAL_MACHINE\\Software\\Classes\\.x]"
       "\r\n[HKEY_CURRENT_USER\\D]\r\n",
       {"-shctx"},
       "3 keys are named under both HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE; with -shctx each "
       "pair is one key, the first SHCTX\\A"},
      // The merged classes are the hives' classes already: no new merge.
      {"the classes beside a hive's classes",
       "[HKEY_CLASSES_ROOT\\.x]\r\n[HKEY_CURRENT_USER\\Software\\Classes\\.x]\r\n[HKEY_LOCAL_"
       "MACHINE\\Software\\Classes\\.y]\r\n"
       "[HKEY_CLASSES_ROOT\\.y]\r\n",
       {"-shctx"},
       ""},
      {"the same key twice in one hive",
       "[HKEY_CURRENT_USER\\A]\r\n[HKEY_CURRENT_USER\\a]\r\n",
       {"-shctx"},
       ""},
      {"the parent of a key of the other hive",
       "[HKEY_CURRENT_USER\\A]\r\n[HKEY_LOCAL_MACHINE\\A\\B]\r\n",
       {"-shctx"},
       ""},
      {"without -shctx the hives stay apart",
       "[HKEY_CURRENT_USER\\A]\r\n[HKEY_LOCAL_MACHINE\\A]\r\n",
       {},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ContextHost host;
    host.files.files["/work/a.reg"] = header + c.sections;
    std::vector<std::string> arguments{"a.reg"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(host.Run(arguments), 0);
    // An empty warning means that the identity text must stand alone, so the rows without a pair
    // fail on any message.
    EXPECT_EQ(host.files.standard_error,
              kIdentity + (c.warning.empty() ? "" : Crlf("Warning:\n\t" + c.warning + "\n")));
  }
}

// Each source is a key of the fake registry instead of a file. The script goes to standard output
// and the uninstall commands to u.nsh, and both must use the same root and, with -64, the same
// view frame. The uninstall commands delete the child key before its parent, because /ifempty
// spares a key that still has subkeys; they stop at App.Doc and leave Software\Classes alone.
TEST(ShellContextTest, LiveKeysTakeTheShellContextsRootAndTheUninstallFileToo) {
  const struct {
    const char* source;
    std::vector<std::string> options;
    std::string script;
    std::string uninstall;
  } cases[] = {
      {R"(HKCR\App.Doc)",
       {"-shctx"},
       "WriteRegStr SHCTX \"Software\\Classes\\App.Doc\\shell\" \"v\" \"1\"\n",
       "DeleteRegValue SHCTX \"Software\\Classes\\App.Doc\\shell\" \"v\"\n"
       "DeleteRegKey /ifempty SHCTX \"Software\\Classes\\App.Doc\\shell\"\n"
       "DeleteRegKey /ifempty SHCTX \"Software\\Classes\\App.Doc\"\n"},
      {R"(HKEY_LOCAL_MACHINE\App.Doc)",
       {"-shctx", "-64"},
       kEnter + "WriteRegStr SHCTX \"App.Doc\\shell\" \"v\" \"2\"\n" + kLeave,
       kEnter +
           "DeleteRegValue SHCTX \"App.Doc\\shell\" \"v\"\n"
           "DeleteRegKey /ifempty SHCTX \"App.Doc\\shell\"\n"
           "DeleteRegKey /ifempty SHCTX \"App.Doc\"\n" +
           kLeave},
      {R"(HKU\App.Doc)",
       {"-shctx"},
       "WriteRegStr HKU \"App.Doc\\shell\" \"v\" \"3\"\n",
       "DeleteRegValue HKU \"App.Doc\\shell\" \"v\"\n"
       "DeleteRegKey /ifempty HKU \"App.Doc\\shell\"\n"
       "DeleteRegKey /ifempty HKU \"App.Doc\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    ContextHost host;
    // The same path and value name exist under three roots with different data. SHCTX in the
    // output no longer tells which hive was read, but the data does: "1" must come from the
    // classes, "2" from the machine's hive and "3" from the users'.
    host.memory_registry().SetString(RootKey::ClassesRoot, R"(App.Doc\shell)", "v", "1");
    host.memory_registry().SetString(RootKey::LocalMachine, R"(App.Doc\shell)", "v", "2");
    host.memory_registry().SetString(RootKey::Users, R"(App.Doc\shell)", "v", "3");
    std::vector<std::string> arguments{c.source, "-r", "-un", "u.nsh"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(host.Run(arguments), 0);
    EXPECT_EQ(host.files.standard_error, kIdentity);
    EXPECT_EQ(host.files.standard_output, Framed(c.script));
    EXPECT_EQ(host.files.files["/work/u.nsh"], UninstallFramed(c.uninstall));
  }
}

// The user's and the machine's keys of a REG file become keys of one root:
// the uninstall file deletes each value and key once.
TEST(ShellContextTest, TheUninstallFileDeletesAMergedKeyOnce) {
  // Value "a" occurs in both hives and gets one DeleteRegValue line; "b", found only in the
  // machine's hive, is still deleted.
  ContextHost host;
  host.files.files["/work/a.reg"] =
      "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\App]\r\n\"a\"=\"1\"\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\App]\r\n\"a\"=\"2\"\r\n\"b\"=\"3\"\r\n\r\n"
      "[HKEY_CLASSES_ROOT\\.app]\r\n@=\"x\"\r\n";
  EXPECT_EQ(host.Run({"a.reg", "-shctx", "-un", "u.nsh"}), 0);
  // The value deletions of both keys come before the first key deletion, and Software\App appears
  // once among the keys although two sections name it. The unnamed value "@" is written as an
  // empty name.
  EXPECT_EQ(host.files.files["/work/u.nsh"],
            UninstallFramed("DeleteRegValue SHCTX \"Software\\App\" \"a\"\n"
                            "DeleteRegValue SHCTX \"Software\\App\" \"b\"\n"
                            "DeleteRegValue SHCTX \"Software\\Classes\\.app\" \"\"\n"
                            "DeleteRegKey /ifempty SHCTX \"Software\\App\"\n"
                            "DeleteRegKey /ifempty SHCTX \"Software\\Classes\\.app\"\n"));
}

}  // namespace
}  // namespace kalvoren
