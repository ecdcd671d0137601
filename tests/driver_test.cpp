/*
 * Drives the command line as a whole in memory: RunDriver gets arguments and a fake host, and the
 * tests compare the exit code, the standard streams and the files left behind. DriverHost supplies
 * one REG file and one live registry value; cases add files, values or planned failures before
 * they call Run. Expected messages go through Messages, expected scripts through Framed or
 * UninstallFramed, so the tables hold what differs. The host keeps streams and files between runs,
 * which is why most table loops build a new host per case. The path rule of -O is also checked
 * directly, without a host.
 */
#include "driver/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/fake_host.h"
#include "test_support.h"

namespace kalvoren {
namespace {

using testing::Crlf;
using testing::FakeHost;
using testing::Framed;
using testing::UninstallFramed;

// The exact bytes matter to the tests that stop reading at offset 20. Header and blank line take
// 12 bytes, so offset 20 lies eight characters into the key line, before any value. A longer
// header or a changed key line moves that point.
constexpr std::string_view kSourceText =
    "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\App]\r\n\"a\"=\"b\"\r\n";
// The conversion of kSourceText, byte for byte. The two have to change together, since many tests
// use this text as proof that app.reg was the source and was converted whole.
const std::string kSourceScript =
    Framed("WriteRegStr HKEY_CURRENT_USER \"Software\\App\" \"a\" \"b\"\n");

const std::string kIdentity = Crlf(kIdentityText);
const std::string kUsage = Crlf(kUsageText);

// Puts the identity text before the given messages, so an empty text stands for a run that had
// nothing to report. The usage text is already converted in kUsage, so callers append it to the
// result and do not pass it in.
std::string Messages(std::string_view text) {
  return kIdentity + Crlf(text);
}

// A host whose folder "/work" holds app.reg, and whose registry holds one
// value under HKEY_CURRENT_USER\K.
struct DriverHost : FakeHost {
  // Both kinds of source are there from the start, and a test picks one by its first argument.
  // Tests that compare the complete list of file names have to count /work/app.reg among them.
  DriverHost() {
    files.files["/work/app.reg"] = std::string(kSourceText);
    memory_registry().SetString(RootKey::CurrentUser, "K", "v", "1");
  }
  // Passes the host itself to the driver, so the streams and files can be read from it afterwards.
  // Nothing is reset here: a test that runs twice on one host clears a stream before comparing it,
  // unless the first run left that stream empty.
  int Run(const std::vector<std::string>& arguments) { return RunDriver(arguments, *this); }
};

// Identity and usage go to standard error even when they were asked for. Standard output is where
// a script goes, so a redirected run without a source leaves no help text in the script.
TEST(DriverTest, NoArgumentsOrALoneHelpSwitchWritesIdentityAndUsageAndExitsZero) {
  const std::vector<std::vector<std::string>> requests = {{}, {"-h"}, {"--help"}, {"/?"}, {"-?"}};
  for (const auto& arguments : requests) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    DriverHost host;
    EXPECT_EQ(host.Run(arguments), 0);
    EXPECT_EQ(host.files.standard_error, kIdentity + kUsage);
    EXPECT_EQ(host.files.standard_output, "");
  }
}

// A help switch counts as one when it stands alone and no file has its name. With a file /work/-h
// the same argument is a source and is converted; with a second argument, --help is taken for the
// source's name.
TEST(DriverTest, AHelpSwitchThatNamesAFileOrHasCompanyIsNoHelpRequest) {
  DriverHost host;
  host.files.files["/work/-h"] = std::string(kSourceText);
  EXPECT_EQ(host.Run({"-h"}), 0);
  EXPECT_EQ(host.files.standard_error, kIdentity);
  EXPECT_EQ(host.files.standard_output, kSourceScript);

  // The name begins with a dash, so the message adds the hint that the source comes first. Usage
  // follows and the exit code is 1, unlike the 0 of a real help request.
  DriverHost other;
  EXPECT_EQ(other.Run({"--help", "-r"}), 1);
  EXPECT_EQ(other.files.standard_error,
            Messages("Error:\n\tIncorrect input name \"--help\": no file or registry key of that "
                     "name exists; the source comes first, before the options\n") +
                kUsage);
}

// The texts are compared whole, so a new option, or another thread or size limit in the usage
// text, has to be entered here too. The version number stands in the identity text and in the
// version line, and both expectations have to move with it.
TEST(DriverTest, IdentityAndUsageTexts) {
  EXPECT_EQ(kIdentityText,
            "Kalvoren version 0.12 by the Kalvoren contributors\n"
            "Converts registry informarion into NSIS-script commands\n\n");
  // No line break after the last line: the usage text ends the messages.
  EXPECT_EQ(kUsageText,
            "Usage:\n"
            "\tKalvoren (reg-file | reg-key) [-r] [(-o nsis-file | -O)]\n\n"
            "Parameters:\n"
            "\treg-file     -- take values from the specified REG-file\n"
            "\treg-key      -- take values from the specified registry key\n"
            "\t-r           -- iterate through registry subkeys recurrently (if\n"
            "\t                source is registry key)\n"
            "\t-o nsis-file -- send output to the specified file\n"
            "\t-O           -- send output to the file with the same name as\n"
            "\t                inputed REG-file but with the .nsh file extention\n"
            "\t-s           -- disable special folder substitution\n"
            "\t-un nsis-file -- also write the uninstall commands to the specified file\n"
            "\t-64          -- the source is a 64-bit registry: write every key into\n"
            "\t                the registry view it came from\n"

            "\t-utf8        -- write the script in UTF-8 with a byte order mark,\n"
            "\t                keeping every character (for Unicode installers)\n"
            "\t-shctx       -- write the keys of HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE\n"
            "\t                and HKEY_CLASSES_ROOT with the root SHCTX, so that the\n"
            "\t                installer's SetShellVarContext chooses per-user or\n"
            "\t                all-users\n"
            "\t-w           -- also write each warning into the script as a !warning\n"
            "\t                line, which makensis counts as a warning of its own\n"
            "\t@file        -- take arguments from this UTF-8 file, one per line\n"
            "\t                (argument files hold at most 1 MiB in all)\n"
            "\t--version    -- show the version and exit\n"
            "\t-noplugin    -- write every value with NSIS's own commands, without the\n"
            "\t                System plug-in; values they cannot hold get a warning\n"
            "\t-diff before-file -- write only what turns the REG file before-file\n"
            "\t                into the source; -un then writes what puts it back\n"
            "\t-x key       -- leave out the key and the keys below it (key\\* only\n"
            "\t                the keys below it); may be given more than once\n"
            "\t-keep-noise  -- with -diff, keep the keys that change on every run\n"
            "\t                of Windows\n"
            "\t-map path=text -- write the folder path as the NSIS text (such as\n"
            "\t                $INSTDIR); may be given more than once\n"
            "\t-j threads   -- convert a large REG file on this many threads (1: one;\n"
            "\t                by default as many as the machine has cores, at most 8;\n"
            "\t                never more than 32)\n"
            "\t-backup name -- with -un: the installer keeps what it changes under\n"
            "\t                this name, and the uninstall file puts it back");
  // The version line ends with a line break, unlike the usage text, because it is complete output
  // of its own.
  EXPECT_EQ(kVersionText, "kalvoren 0.12\n");
}

// The backslash decides the exit code of a name that is no file. Without one, as in HKLM, the name
// cannot be split into root and key, and the code is 1. With one, the part before the first
// backslash has to be a root key: "hklm" fails on its small letters, "Z:" is a drive and
// "\Software" has nothing there, so all three give 2.
TEST(DriverTest, SourceClassificationFailures) {
  const struct {
    const char* source;
    int code;
    const char* message;
  } cases[] = {
      {"HKLM", 1,
       "Error:\n\tIncorrect input name \"HKLM\": no file or registry key of that name exists\n"},
      {"no-such-file.reg", 1,
       "Error:\n\tIncorrect input name \"no-such-file.reg\": no file or registry key of that name "
       "exists\n"},
      // A folder is never a REG file.
      {"/work", 1,
       "Error:\n\tIncorrect input name \"/work\": it is a folder, not a REG file or registry "
       "key\n"},
      // The options were typed first.
      {"-o", 1,
       "Error:\n\tIncorrect input name \"-o\": no file or registry key of that name exists; the "
       "source comes first, before the options\n"},
      {R"(hklm\Software)", 2,
       "Error:\n\tCan't find input file or registry key \"hklm\\Software\": no file of that name "
       "exists, and \"hklm\" is no root key (HKCR, HKCU, HKLM, HKU, HKCC, HKDD, HKPD or their "
       "long names, in capitals)\n"},
      // A path is never a key: neither one from the drive's top nor one with
      // a drive letter.
      {R"(\Software)", 2,
       "Error:\n\tCan't find input file or registry key \"\\Software\": no file of that name "
       "exists, and a path that begins with a backslash names no registry key\n"},
      {R"(Z:\data\app data.reg)", 2,
       "Error:\n\tCan't find input file or registry key \"Z:\\data\\app data.reg\": no file of "
       "that name exists, and \"Z:\" is a drive, which names no registry key\n"},
      {R"(c:\app.reg)", 2,
       "Error:\n\tCan't find input file or registry key \"c:\\app.reg\": no file of that name "
       "exists, and \"c:\" is a drive, which names no registry key\n"},
      {R"(HKEY_LOCAL_MACHINEX\Software)", 2,
       "Error:\n\tCan't find input file or registry key \"HKEY_LOCAL_MACHINEX\\Software\": no "
       "file of that name exists, and \"HKEY_LOCAL_MACHINEX\" is no root key (HKCR, HKCU, HKLM, "
       "HKU, HKCC, HKDD, HKPD or their long names, in capitals)\n"},
  };
  // The sources in this table are typed, so the usage text follows the error. An empty standard
  // output shows that not even a begin banner was written.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    DriverHost host;
    EXPECT_EQ(host.Run({c.source}), c.code);
    EXPECT_EQ(host.files.standard_error, Messages(c.message) + kUsage);
    EXPECT_EQ(host.files.standard_output, "");
  }
}

// A tool that writes the arguments into a file shows the error; the usage
// text is for the one who typed the source.
TEST(DriverTest, AMissingSourceFromAnArgumentFileHasNoUsageText) {
  // The usage field follows the place the source came from and not the mere use of an argument
  // file: in the last case the file holds just -r, the missing name was typed, and the usage text
  // is still written.
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    const char* file;
    const char* message;
    bool usage;
  } cases[] = {
      {"source in the file",
       {"@/work/args"},
       "missing.reg\n-r\n",
       "Error:\n\tIncorrect input name \"missing.reg\": no file or registry key of that name "
       "exists\n",
       false},
      {"path with a drive letter in the file",
       {"@/work/args"},
       "Z:\\data\\app.reg\n",
       "Error:\n\tCan't find input file or registry key \"Z:\\data\\app.reg\": no file of that "
       "name exists, and \"Z:\" is a drive, which names no registry key\n",
       false},
      {"source typed, options in the file",
       {"missing.reg", "@/work/args"},
       "-r\n",
       "Error:\n\tIncorrect input name \"missing.reg\": no file or registry key of that name "
       "exists\n",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DriverHost host;
    host.files.files["/work/args"] = c.file;
    // The code is left open because the cases differ: missing.reg has no backslash and gives 1,
    // the path with the drive letter gives 2. The exact codes are pinned in
    // SourceClassificationFailures.
    EXPECT_NE(host.Run(c.arguments), 0);
    EXPECT_EQ(host.files.standard_error, Messages(c.message) + (c.usage ? kUsage : ""));
  }
}

// Only the first backslash splits: HKU\.DEFAULT\Software gives the root HKU and the key
// .DEFAULT\Software, whose own backslash stays. HKLM and HKEY_LOCAL_MACHINE open the same root,
// yet the script repeats the spelling that was typed, so their lines differ.
TEST(DriverTest, RegistryKeySourcesSplitAtTheFirstBackslashAndKeepTheRootAsTyped) {
  const struct {
    const char* source;
    RootKey root;
    const char* key;  // as the host's registry holds it
    const char* line;
  } cases[] = {
      {R"(HKLM\Software)", RootKey::LocalMachine, "Software", R"(WriteRegStr HKLM "Software")"},
      {R"(HKEY_LOCAL_MACHINE\Software)", RootKey::LocalMachine, "Software",
       R"(WriteRegStr HKEY_LOCAL_MACHINE "Software")"},
      {R"(HKU\.DEFAULT\Software)", RootKey::Users, R"(.DEFAULT\Software)",
       R"(WriteRegStr HKU ".DEFAULT\Software")"},
      {R"(HKCR\x)", RootKey::ClassesRoot, "x", R"(WriteRegStr HKCR "x")"},
      {R"(HKCC\x)", RootKey::CurrentConfig, "x", R"(WriteRegStr HKCC "x")"},
      {R"(HKEY_DYN_DATA\x)", RootKey::DynData, "x", R"(WriteRegStr HKEY_DYN_DATA "x")"},
      {R"(HKPD\x)", RootKey::PerformanceData, "x", R"(WriteRegStr HKPD "x")"},
      // One leading backslash of the path is the registry's to drop; the
      // line keeps the path as typed.
      {R"(HKCU\\Lead)", RootKey::CurrentUser, "Lead", R"(WriteRegStr HKCU "\Lead")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    DriverHost host;
    // The value is stored under the root and key that the split should yield. A wrong split would
    // open another key and miss it, so the expected line proves the lookup as well as the text.
    host.memory_registry().SetString(c.root, c.key, "v", "1");
    EXPECT_EQ(host.Run({c.source}), 0);
    EXPECT_EQ(host.files.standard_error, kIdentity);
    EXPECT_EQ(host.files.standard_output, Framed(std::string(c.line) + " \"v\" \"1\"\n"));
  }
}

TEST(DriverTest, OptionsWithARegistryKey) {
  // The three scripts differ in one thing each. Recursion adds the values of K\Sub after those of
  // K itself, and -s keeps C:\Windows\x where the others write $WINDIR\x, the variable for the
  // fake machine's Windows folder.
  const std::string recursed = Framed(
      "WriteRegStr HKCU \"K\" \"v\" \"1\"\nWriteRegStr HKCU \"K\" \"dir\" \"$WINDIR\\x\"\n"
      "WriteRegStr HKCU \"K\\Sub\" \"w\" \"2\"\n");
  const std::string unsubstituted = Framed(
      "WriteRegStr HKCU \"K\" \"v\" \"1\"\nWriteRegStr HKCU \"K\" \"dir\" \"C:\\Windows\\x\"\n");
  const std::string substituted =
      Framed("WriteRegStr HKCU \"K\" \"v\" \"1\"\nWriteRegStr HKCU \"K\" \"dir\" \"$WINDIR\\x\"\n");
  // An option that takes a path consumes the next argument, whatever it is. After -o "" the -r is
  // still read as an option and the script goes to standard output, as an empty path names no
  // file. The zero in -0 makes it an unknown option that consumes nothing, so out.nsh is reported
  // on its own. A closing -o without a path ends the run with code 3.
  const struct {
    std::vector<std::string> arguments;
    int code;
    const char* messages;
    std::string script;
  } cases[] = {
      {{R"(HKCU\K)"}, 0, "", substituted},
      {{R"(HKCU\K)", "-r"}, 0, "", recursed},
      {{R"(HKCU\K)", "-s"}, 0, "", unsubstituted},
      // Options are whole, case-sensitive arguments; others are named and
      // passed over.
      {{R"(HKCU\K)", "-S", "-rs", "-X"},
       0,
       "Warning:\n\tUnknown option -S ignored\nWarning:\n\tUnknown option -rs ignored\n"
       "Warning:\n\tUnknown option -X ignored\n",
       substituted},
      {{R"(HKCU\K)", "--help", "-0", "out.nsh"},
       0,
       "Warning:\n\tUnknown option --help ignored\nWarning:\n\tUnknown option -0 ignored\n"
       "Warning:\n\tUnknown option out.nsh ignored\n",
       substituted},
      {{R"(HKCU\K)", "-O"}, 5, "Error:\n\tUse option -O only for .reg-files\n", ""},
      {{R"(HKCU\K)", "-o", "x.nsh", "-O"}, 5, "Error:\n\tUse option -O only for .reg-files\n", ""},
      {{R"(HKCU\K)", "-r", "-o"}, 3, "Error:\n\tOutput file expected\n", ""},
      {{R"(HKCU\K)", "-o", "", "-r"}, 0, "", recursed},
  };
  // The host already holds v, so dir comes second in K, and the scripts list them in that order
  // and not by name. K\Sub is set up for all cases, which shows that without -r the subkeys are
  // left out.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    DriverHost host;
    host.memory_registry().SetString(RootKey::CurrentUser, "K", "dir", R"(C:\Windows\x)");
    host.memory_registry().SetString(RootKey::CurrentUser, R"(K\Sub)", "w", "2");
    EXPECT_EQ(host.Run(c.arguments), c.code);
    EXPECT_EQ(host.files.standard_error, Messages(c.messages));
    EXPECT_EQ(host.files.standard_output, c.script);
  }
}

// Existence makes a name a REG file source, not its extension, and relative names count from
// /work. One host serves all three names, so standard output is emptied before each run; otherwise
// the scripts would pile up.
TEST(DriverTest, AnExistingFileIsARegFileWhateverItsName) {
  DriverHost host;
  host.files.files["/work/data.txt"] = std::string(kSourceText);
  for (const char* source : {"app.reg", "/work/app.reg", "data.txt"}) {
    SCOPED_TRACE(source);
    host.files.standard_output.clear();
    EXPECT_EQ(host.Run({source}), 0);
    EXPECT_EQ(host.files.standard_output, kSourceScript);
  }
}

// The first output wins and a later -o takes no path with it. So in "-o a.nsh -o b.nsh" the name
// b.nsh is left over as an unknown option, and in "-O -o -r" the -r is read as an option. A lone
// "-o -r" does write to a file called -r. An empty path does not count as an output, so a -O after
// it still takes effect without a warning.
TEST(DriverTest, OptionsWithARegFile) {
  const std::string nsh = "/work/app.nsh";
  const struct {
    std::vector<std::string> arguments;
    std::string messages;
    std::string output_file;  // empty: standard output
  } cases[] = {
      {{"app.reg", "-r"},
       "Warning:\n\tUse option -r only when registry is used as data source\n",
       ""},
      {{"app.reg", "-r", "-r"},
       "Warning:\n\tUse option -r only when registry is used as data source\n"
       "Warning:\n\tUse option -r only when registry is used as data source\n",
       ""},
      {{"app.reg", "-O"}, "", nsh},
      {{"app.reg", "-o", "a.nsh", "-o", "b.nsh"},
       "Warning:\n\tOutput is specified twice\nWarning:\n\tUnknown option b.nsh ignored\n",
       "/work/a.nsh"},
      {{"app.reg", "-O", "-o", "-r"},
       "Warning:\n\tOutput is specified twice\n"
       "Warning:\n\tUse option -r only when registry is used as data source\n",
       nsh},
      {{"app.reg", "-o", "-r"}, "", "/work/-r"},
      {{"app.reg", "-o", "a.nsh", "-O"}, "Warning:\n\tOutput is specified twice\n", "/work/a.nsh"},
      {{"app.reg", "-o", "", "-O"}, "", nsh},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    DriverHost host;
    EXPECT_EQ(host.Run(c.arguments), 0);
    EXPECT_EQ(host.files.standard_error, Messages(c.messages));
    // Exactly one place may hold the script. When a file is expected, standard output has to be
    // empty, so a script written to both would fail.
    if (c.output_file.empty()) {
      EXPECT_EQ(host.files.standard_output, kSourceScript);
    } else {
      EXPECT_EQ(host.files.standard_output, "");
      EXPECT_EQ(host.files.files[c.output_file], kSourceScript);
    }
  }
}

// The number with twenty digits is beyond 64 bits, so it has to end at the upper limit instead of
// wrapping round or being refused. Zero, a word and a negative number are refused with the text
// quoted; a missing number gets a shorter message without a quotation. All refusals give code 3
// and no output.
TEST(DriverTest, OptionJTakesANumberOfThreadsAndChangesNoByte) {
  const struct {
    std::vector<std::string> arguments;
    int code;
    std::string messages;
  } cases[] = {
      {{"app.reg", "-j", "1"}, 0, ""},
      {{"app.reg", "-j", "4"}, 0, ""},
      {{"app.reg", "-j", "99999999999999999999"}, 0, ""},  // the most threads a run uses
      {{"app.reg", "-j"}, 3, "Error:\n\tNumber of threads expected\n"},
      {{"app.reg", "-j", "0"},
       3,
       "Error:\n\tNumber of threads expected, a whole number from 1 up: \"0\"\n"},
      {{"app.reg", "-j", "two"},
       3,
       "Error:\n\tNumber of threads expected, a whole number from 1 up: \"two\"\n"},
      {{"app.reg", "-j", "-1"},
       3,
       "Error:\n\tNumber of threads expected, a whole number from 1 up: \"-1\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    DriverHost host;
    EXPECT_EQ(host.Run(c.arguments), c.code);
    EXPECT_EQ(host.files.standard_error, Messages(c.messages));
    EXPECT_EQ(host.files.standard_output, c.code == 0 ? kSourceScript : "");
  }
}

// A file of many pieces is read at offsets by the threads (the fake's files
// are regular ones): the outputs and the messages are one thread's, a read
// that fails in the middle included.
TEST(DriverTest, ALargeFileReadAtOffsetsByTheThreadsWritesWhatOneThreadWrites) {
  // Each section takes a little over 270 bytes, which makes about 2900 keys. A hex value that runs
  // over two lines and a stray line that earns a warning are in every section, so wherever the
  // work is divided, joined lines and the count of warnings are put to the test.
  std::string large = "REGEDIT4\r\n\r\n";
  for (int k = 0; large.size() < 800000; ++k) {
    large += "[HKEY_CURRENT_USER\\Software\\K" + std::to_string(k) + "]\r\n\"a\"=\"" +
             std::string(200, 'v') + "\"\r\n\"h\"=hex:01,02,\\\r\n  03\r\nstray\r\n";
  }
  // An empty optional lets every read succeed. The other run fails at byte 500000 of some 800000,
  // well after the script began, so the part written before the failure must also be the same for
  // any number of threads.
  for (const std::optional<std::size_t> fails_after :
       {std::optional<std::size_t>(), std::optional<std::size_t>(500000)}) {
    SCOPED_TRACE(fails_after ? "a read fails" : "every read succeeds");
    // Builds a fresh host for each run, so nothing of the first run's files or messages can reach
    // the second. The result gathers all that the thread count must not change: exit code,
    // messages, script and uninstall file.
    const auto run = [&](const char* threads) {
      DriverHost host;
      host.files.files["/work/big.reg"] = large;
      host.files.read_fails_after = fails_after;
      const int code = host.Run({"big.reg", "-o", "out.nsh", "-un", "un.nsh", "-j", threads});
      return std::make_tuple(code, host.files.standard_error, host.files.files["/work/out.nsh"],
                             host.files.files["/work/un.nsh"]);
    };
    // One thread sets the standard. Its code and its non-empty script are checked first, because
    // two runs that both failed early would also compare equal and prove nothing.
    const auto one = run("1");
    EXPECT_EQ(std::get<0>(one), fails_after ? 8 : 0);
    EXPECT_NE(std::get<2>(one), "");
    // Compared whole, without printing the megabytes of both.
    EXPECT_TRUE(run("4") == one) << "four threads wrote other bytes than one";
  }
}

// The same refused registry weighs differently by use. For the folder lookup it costs two warnings
// and the run goes on; for the source key it is the error that gives code 1. Once accessors are
// allowed again, the second run has no folder warnings, and the missing key alone gives code 2.
TEST(DriverTest, TheConverterStatusIsTheExitCode) {
  DriverHost host;
  host.memory_registry().RefuseAccessors(true);
  EXPECT_EQ(host.Run({R"(HKCU\K)"}), 1);
  EXPECT_EQ(host.files.standard_error,
            Messages("Warning:\n\tError opening registry to read "
                     "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion; the folder of "
                     "ProgramFilesDir is not substituted\n"
                     "Warning:\n\tError opening registry to read "
                     "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion; the folder of "
                     "CommonFilesDir is not substituted\n"
                     "Error:\n\tError opening registry to read HKCU\\K\n"));
  host.files.standard_error.clear();
  host.memory_registry().RefuseAccessors(false);
  EXPECT_EQ(host.Run({R"(HKCU\Missing)"}), 2);
  EXPECT_EQ(
      host.files.standard_error,
      Messages("Error:\n\tRegistry error: can't open HKCU\\Missing: the key does not exist\n"));
}

// A REG file whose reading runs out of memory, either as an allocation
// that fails or as a string asked to grow beyond what the address space
// holds (a line of gigabytes in the 32-bit build): both are a memory
// problem, at the first read (before the script began: the old output
// stays) or later (the conversion failed).
template <typename Failure>
struct OutOfMemoryHost : DriverHost {
  // Gives the file's text at the first read, if asked to, then fails.
  struct FailingFile final : InputFile {
    // Takes over the text, and with it the choice of when to fail: with first_read false, the very
    // first Read throws.
    FailingFile(std::string text, bool first_read) : text_(std::move(text)), first_(first_read) {}
    // Hands out the text once and throws at the next call, where a real file would report its end.
    // The reader therefore has the start of the script under way when memory runs out. The
    // returned count is the sole mark of length, since copy writes no closing zero.
    std::size_t Read(char* buffer, std::size_t size) override {
      if (!first_) throw Failure();
      first_ = false;
      const std::size_t count = std::min(size, text_.size());
      text_.copy(buffer, count);
      return count;
    }
    std::string text_;
    bool first_;
  };
  // Replaces the opening of input files and leaves the rest of the fake file system as it is, so
  // temporary files and renames behave as in the other tests. The path is made absolute before the
  // lookup because the files are stored under absolute names.
  struct FailingFileSystem final : testing::FakeFileSystem {
    Opened<InputFile> OpenInputFile(const std::string& path, InputKind) override {
      if (!IsExistingFile(path)) return {nullptr, "No such file or directory"};
      return {std::make_unique<FailingFile>(files[FullPathName(path)], first_read), {}};
    }
    bool first_read = false;
  };
  // DriverHost's constructor fills the ordinary file system, so its files have to be copied into
  // the failing one, which the driver will see. The old app.nsh is added after the copy, as the
  // assignment replaces the whole collection.
  explicit OutOfMemoryHost(bool first_read) {
    failing.files = files.files;
    failing.files["/work/app.nsh"] = "old";
    failing.first_read = first_read;
  }
  // Sends the driver to the failing file system. Messages and outputs land there too, so a test
  // has to look into host.failing; host.files stays as the constructor left it.
  FileSystem& Files() override { return failing; }
  FailingFileSystem failing;
};

// Gives std::length_error a constructor without arguments, which the "throw Failure()" in
// FailingFile needs and the standard class does not have.
struct LengthError : std::length_error {
  LengthError() : std::length_error("basic_string::_M_create") {}
};

TEST(DriverTest, RunningOutOfMemoryIsAMemoryProblem) {
  // Takes either host type, so an allocation failure and a length error are held to the same
  // result. The message is the same in both phases and the code tells them apart: 2 when no script
  // had begun and the old output stays, 8 when the conversion had started.
  const auto check = [](auto& host, bool first_read) {
    EXPECT_EQ(host.Run({"app.reg", "-o", "app.nsh"}), first_read ? 8 : 2);
    EXPECT_EQ(host.failing.standard_error, Messages("Error:\n\tMemory problem\n"));
    if (!first_read) {
      EXPECT_EQ(host.failing.files["/work/app.nsh"], "old");
    }
  };
  for (const bool first_read : {false, true}) {
    SCOPED_TRACE(first_read ? "after the first read" : "at the first read");
    OutOfMemoryHost<std::bad_alloc> allocation(first_read);
    check(allocation, first_read);
    OutOfMemoryHost<LengthError> length(first_read);
    check(length, first_read);
  }
}

// The prefix is needed for a live key alone, so one host fails with code 2 for HKCU\K and then
// converts app.reg. Standard output needs no clearing between the runs, because the first one
// wrote nothing to it.
TEST(DriverTest, ALiveKeyWithoutAWinePrefixNamesTheFolderLookedIn) {
  DriverHost host;
  host.missing_wine_prefix = "/home/user/.wine";
  host.files.files["/work/app.nsh"] = "old";
  EXPECT_EQ(host.Run({R"(HKCU\K)", "-o", "app.nsh"}), 2);
  EXPECT_EQ(host.files.standard_error,
            Messages("Error:\n\tNo Wine prefix found at /home/user/.wine; set WINEPREFIX\n"));
  EXPECT_EQ(host.files.files["/work/app.nsh"], "old");
  // A REG file needs no prefix.
  EXPECT_EQ(host.Run({"app.reg"}), 0);
  EXPECT_EQ(host.files.standard_output, kSourceScript);
}

// No folder /work/missing exists in the fake. The output is opened before the conversion, so the
// run ends with code 6 and does not fall back to standard output.
TEST(DriverTest, AnOutputFileThatCannotBeCreatedEndsTheRunBeforeConverting) {
  DriverHost host;
  EXPECT_EQ(host.Run({"app.reg", "-o", "/work/missing/out.nsh"}), 6);
  EXPECT_EQ(
      host.files.standard_error,
      Messages("Error:\n\tCan't create output file \"/work/missing/out.nsh\": No such file or "
               "directory\n"));
  EXPECT_EQ(host.files.standard_output, "");
}

// Three bytes fit and the rest is lost. Standard output cannot be taken back as a temporary file
// can, so the beginning stays written, and the failure shows in code 6 and in a message that names
// standard output.
TEST(DriverTest, AFailedWriteIsReportedAtTheEnd) {
  DriverHost host;
  host.files.standard_output_capacity = 3;
  EXPECT_EQ(host.Run({"app.reg"}), 6);
  EXPECT_EQ(host.files.standard_error,
            Messages("Error:\n\tCan't write output (standard output): No space left on device\n"));
  EXPECT_EQ(host.files.standard_output, kSourceScript.substr(0, 3));
}

// The paths are compared after they are resolved, so /work/./app.reg is recognised as the source
// although it is spelled differently. The message repeats the output as it was typed.
TEST(DriverTest, AnOutputThatIsTheSourceItselfIsRefusedAndTheSourceKept) {
  for (const std::string output : {"app.reg", "/work/./app.reg"}) {
    SCOPED_TRACE(output);
    DriverHost host;
    EXPECT_EQ(host.Run({"app.reg", "-o", output}), 7);
    EXPECT_EQ(host.files.standard_error,
              Messages("Error:\n\tOutput file is the input file: \"" + output + "\"\n"));
    EXPECT_EQ(host.files.files["/work/app.reg"], kSourceText);
  }
}

// Swapping the extension of data.nsh for .nsh gives the same name again, so -O would overwrite the
// source. The message shows the full path, since the user typed no output name that could be
// repeated.
TEST(DriverTest, OptionCapitalOOnANshSourceIsRefused) {
  DriverHost host;
  host.files.files["/work/data.nsh"] = std::string(kSourceText);
  EXPECT_EQ(host.Run({"data.nsh", "-O"}), 7);
  EXPECT_EQ(host.files.standard_error,
            Messages("Error:\n\tOutput file is the input file: \"/work/data.nsh\"\n"));
  EXPECT_EQ(host.files.files["/work/data.nsh"], kSourceText);
}

TEST(DriverTest, AFailureAfterTheBeginBannerIsReportedWithExitCodeEight) {
  DriverHost host;
  host.files.read_fails_after = 20;  // within the first key's section
  EXPECT_EQ(host.Run({"app.reg", "-o", "out.nsh"}), 8);
  EXPECT_EQ(host.files.standard_error,
            Messages("Error:\n\tError reading reg file \"app.reg\": Input/output error\n"));
  EXPECT_EQ(host.files.files["/work/out.nsh"], Framed(""));  // closed, with its end banner
}

// The uninstall commands remove the value first and then the key, the latter just if it is empty.
// For a live tree the deepest key goes first: Top becomes empty only when Top\K is gone, so the
// other order would leave Top behind.
TEST(DriverTest, OptionUnWritesTheUninstallFileBesideTheScript) {
  const std::string uninstall = "/work/u.nsh";
  const std::string kept = "kept\r\n";
  const std::string undo_app = UninstallFramed(
      "DeleteRegValue HKEY_CURRENT_USER \"Software\\App\" \"a\"\n"
      "DeleteRegKey /ifempty HKEY_CURRENT_USER \"Software\\App\"\n");
  // An uninstall path may not be the source or the script, whether that script exists already, is
  // spelled with /./ or is yet to be made. These cases end with code 7. A second -un is passed
  // over with a warning, and its path is then an unknown option.
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    int code;
    std::string messages;
    std::string uninstall_file;  // "-" : no file made
  } cases[] = {
      {"a file of its own", {"app.reg", "-un", uninstall}, 0, "", undo_app},
      {"with the script in a file", {"app.reg", "-o", "s.nsh", "-un", uninstall}, 0, "", undo_app},
      {"the top key of a live conversion goes too",
       {"HKCU\\Top", "-r", "-un", uninstall},
       0,
       "",
       UninstallFramed(
           "DeleteRegValue HKCU \"Top\\K\" \"n\"\nDeleteRegKey /ifempty HKCU \"Top\\K\"\n"
           "DeleteRegKey /ifempty HKCU \"Top\"\n")},
      {"given twice: the first counts",
       {"app.reg", "-un", uninstall, "-un", "other.nsh"},
       0,
       "Warning:\n\tUninstall file is specified twice\n"
       "Warning:\n\tUnknown option other.nsh ignored\n",
       undo_app},
      {"without a path", {"app.reg", "-un"}, 3, "Error:\n\tUninstall file expected\n", "-"},
      {"naming the source",
       {"app.reg", "-un", "/work/app.reg"},
       7,
       "Error:\n\tUninstall file is the input or output file: \"/work/app.reg\"\n",
       "-"},
      {"naming an existing script file",
       {"app.reg", "-o", "existing.nsh", "-un", "/work/./existing.nsh"},
       7,
       "Error:\n\tUninstall file is the input or output file: \"/work/./existing.nsh\"\n",
       "-"},
      {"naming a new script file",
       {"app.reg", "-o", "new.nsh", "-un", "new.nsh"},
       7,
       "Error:\n\tUninstall file is the input or output file: \"new.nsh\"\n",
       "-"},
      {"in a missing folder",
       {"app.reg", "-un", "/work/missing/u.nsh"},
       6,
       "Error:\n\tCan't create uninstall file \"/work/missing/u.nsh\": No such file or directory\n",
       "-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DriverHost host;
    host.files.files["/work/existing.nsh"] = kept;
    host.memory_registry().SetString(RootKey::CurrentUser, R"(Top\K)", "n", "1");
    EXPECT_EQ(host.Run(c.arguments), c.code);
    EXPECT_EQ(host.files.standard_error, Messages(c.messages));
    // The absence is tested with count, because indexing the collection would itself add an empty
    // entry under the name.
    if (c.uninstall_file == "-") {
      EXPECT_EQ(host.files.files.count(uninstall), 0u);
    } else {
      EXPECT_EQ(host.files.files[uninstall], c.uninstall_file);
    }
    // Checked in every case, since some of them name these two files as the uninstall target: a
    // refusal must come before the file is emptied.
    EXPECT_EQ(host.files.files["/work/app.reg"], kSourceText);
    EXPECT_EQ(host.files.files["/work/existing.nsh"], kept);
  }
}

// The source removes one whole key and one value, which makes the count 2. The REG file does not
// say what they held, so there is nothing from which to write commands that bring them back.
TEST(DriverTest, TheScriptsDeletionsAreCountedInAWarning) {
  DriverHost host;
  host.files.files["/work/del.reg"] =
      "REGEDIT4\r\n\r\n[-HKEY_CURRENT_USER\\Old]\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n\"x\"=-\r\n";
  EXPECT_EQ(host.Run({"del.reg", "-un", "u.nsh"}), 0);
  EXPECT_EQ(host.files.standard_error,
            Messages("Warning:\n\t2 deletions in the script have no counterpart in the "
                     "uninstall file\n"));
}

// Both runs share a host on purpose: the failed one has to leave the earlier uninstall file alone,
// and the successful one then has to replace that same file.
TEST(DriverTest, AnUninstallFileIsReplacedOnlyByARunThatWroteAScript) {
  DriverHost host;
  host.files.files["/work/u.nsh"] = "yesterday's";
  EXPECT_EQ(host.Run({R"(HKCU\Missing)", "-un", "u.nsh"}), 2);
  EXPECT_EQ(host.files.files["/work/u.nsh"], "yesterday's");
  EXPECT_EQ(host.Run({"app.reg", "-un", "u.nsh"}), 0);
  EXPECT_NE(host.files.files["/work/u.nsh"], "yesterday's");
  std::vector<std::string> names;  // no temporary file is left
  for (const auto& file : host.files.files) names.push_back(file.first);
  EXPECT_EQ(names, (std::vector<std::string>{"/work/app.reg", "/work/u.nsh"}));
}

TEST(DriverTest, TheOutputFileIsReplacedOnlyByARunThatWroteAScript) {
  const std::string old = "yesterday's script";
  const std::string key_script = Framed("WriteRegStr HKCU \"K\" \"v\" \"1\"\n");
  using Prepare = void (*)(testing::FakeFileSystem&);
  const Prepare none = [](testing::FakeFileSystem&) {};
  // The offset separates two errors. A failure at byte 0 is reported as one of opening, with code
  // 1 and the old file kept; at byte 20 the header has been accepted and the script begun, so it
  // is an error of reading with code 8.
  const Prepare unreadable = [](testing::FakeFileSystem& f) { f.read_fails_after = 0; };
  const Prepare read_fails = [](testing::FakeFileSystem& f) { f.read_fails_after = 20; };
  const Prepare disk_full = [](testing::FakeFileSystem& f) { f.output_file_capacity = 3; };
  const Prepare rename_fails = [](testing::FakeFileSystem& f) { f.rename_fails = true; };
  // Two failures in one run: the reading breaks off, and the partial script then cannot take its
  // place. Both messages are written in that order, and the output's code 6 wins over the 8 of the
  // conversion.
  const Prepare both_fail = [](testing::FakeFileSystem& f) {
    f.read_fails_after = 20;
    f.rename_fails = true;
  };
  const std::string missing =
      "Error:\n\tRegistry error: can't open HKCU\\Missing: the key does not exist\n";
  const std::string unopened = "Error:\n\tError opening reg file \"app.reg\": Input/output error\n";
  const std::string unread = "Error:\n\tError reading reg file \"app.reg\": Input/output error\n";
  const struct {
    std::vector<std::string> arguments;
    Prepare setup;
    int code;
    std::string messages;
    std::string target;  // the bytes of /work/app.nsh afterwards
  } cases[] = {
      {{"app.reg", "-o", "app.nsh"}, none, 0, "", kSourceScript},
      {{"app.reg", "-O"}, none, 0, "", kSourceScript},
      {{R"(HKCU\K)", "-o", "app.nsh"}, none, 0, "", key_script},
      // Failures before the begin banner keep the old file.
      {{R"(HKCU\Missing)", "-o", "app.nsh"}, none, 2, missing, old},
      // The byte order mark of a UTF-8 script is no script yet.
      {{R"(HKCU\Missing)", "-o", "app.nsh", "-utf8"}, none, 2, missing, old},
      {{"app.reg", "-o", "app.nsh"}, unreadable, 1, unopened, old},
      {{"app.reg", "-O"}, unreadable, 1, unopened, old},
      // A failure after it keeps the partial script, closed with its end banner.
      {{"app.reg", "-o", "app.nsh"}, read_fails, 8, unread, Framed("")},
      // An incomplete script, or one that cannot take the target's place,
      // keeps the old file.
      {{"app.reg", "-o", "app.nsh"},
       disk_full,
       6,
       "Error:\n\tCan't write output \"app.nsh\": No space left on device\n",
       old},
      {{"app.reg", "-o", "app.nsh"},
       rename_fails,
       6,
       "Error:\n\tCan't write output \"app.nsh\": Permission denied\n",
       old},
      {{"app.reg", "-o", "app.nsh"},
       both_fail,
       6,
       unread + "Error:\n\tCan't write output \"app.nsh\": Permission denied\n",
       old},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments) + " exit " + std::to_string(c.code));
    DriverHost host;
    host.files.files["/work/app.nsh"] = old;
    // The setup comes after the old script is in place and before the run, so a planned failure
    // meets the driver and not the preparation of the test.
    c.setup(host.files);
    EXPECT_EQ(host.Run(c.arguments), c.code);
    EXPECT_EQ(host.files.standard_error, Messages(c.messages));
    EXPECT_EQ(host.files.standard_output, "");
    EXPECT_EQ(host.files.files["/work/app.nsh"], c.target);
    // No temporary file is left on any way out.
    std::vector<std::string> names;
    for (const auto& file : host.files.files) names.push_back(file.first);
    EXPECT_EQ(names, (std::vector<std::string>{"/work/app.nsh", "/work/app.reg"}));
  }
}

// A pipe cannot be replaced by renaming a file over it without ceasing to be a pipe. So the script
// goes straight into it, and after the failed read it holds the partial script with both banners,
// with no temporary file beside it.
TEST(DriverTest, AnOutputThatIsNoRegularFileIsWrittenInPlace) {
  DriverHost host;
  host.files.special_files.insert("/work/pipe");
  host.files.read_fails_after = 20;
  EXPECT_EQ(host.Run({"app.reg", "-o", "pipe"}), 8);
  EXPECT_EQ(host.files.files["/work/pipe"], Framed(""));
  EXPECT_EQ(host.files.files.count("/work/pipe.tmp"), 0u);
}

// The file names left in the fake file system, to see that no temporary
// file is left behind.
std::vector<std::string> FileNames(const testing::FakeFileSystem& files) {
  // The callers compare the result with a list in alphabetical order, such as app.nsh before
  // app.reg, and rely on the collection being sorted by name.
  std::vector<std::string> names;
  for (const auto& file : files.files) names.push_back(file.first);
  return names;
}

// A source that is no REG file (the script of an earlier run given as the
// source by mistake, an empty file, text, binary data) is refused before
// anything is written: both outputs keep their bytes, standard output gets
// nothing, not even the byte order mark of -utf8.
TEST(DriverTest, ASourceThatIsNoRegFileIsRefusedAndNoOutputChanges) {
  const std::string refused_tail = " is no REG file; nothing was converted or written\n";
  // The binary case needs care in C++. Its literal is cut after \x7F because a hex escape takes in
  // all hex digits that follow, and the E would become part of it. The length 10 is given because
  // a string built from the pointer alone would end at the first zero byte, after seven.
  const struct {
    const char* what;
    std::string source;
    std::vector<std::string> options;
  } cases[] = {
      {"the arguments swapped", kSourceScript, {"-o", "app.reg"}},
      {"an empty file", "", {"-o", "app.reg", "-un", "u.nsh"}},
      {"a text file", "Dear user,\r\nhello.\r\n", {"-un", "u.nsh", "-utf8"}},
      {"binary data",
       std::string("\x7F"
                   "ELF\x02\x01\x01\0\0\0",
                   10),
       {"-utf8"}},
  };
  // The u.nsh file exists in every case, also where no -un is given, so one list of names fits
  // all. In the swapped case the output is app.reg, the user's real data, and its bytes have to
  // survive the mistake.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DriverHost host;
    host.files.files["/work/app.nsh"] = c.source;
    host.files.files["/work/u.nsh"] = "yesterday's uninstall";
    std::vector<std::string> arguments{"app.nsh"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(host.Run(arguments), 9);
    EXPECT_EQ(host.files.standard_error,
              Messages("Error:\n\tThe file does not begin with a registry editor header and holds "
                       "no key: \"app.nsh\"" +
                       refused_tail));
    EXPECT_EQ(host.files.standard_output, "");
    EXPECT_EQ(host.files.files["/work/app.reg"], kSourceText);
    EXPECT_EQ(host.files.files["/work/app.nsh"], c.source);
    EXPECT_EQ(host.files.files["/work/u.nsh"], "yesterday's uninstall");
    EXPECT_EQ(FileNames(host.files),
              (std::vector<std::string>{"/work/app.nsh", "/work/app.reg", "/work/u.nsh"}));
  }
}

// Stands outside the test because its length is needed as well as its text: the limits on disk
// space below are reckoned from it.
const std::string kUndoApp = UninstallFramed(
    "DeleteRegValue HKEY_CURRENT_USER \"Software\\App\" \"a\"\n"
    "DeleteRegKey /ifempty HKEY_CURRENT_USER \"Software\\App\"\n");

// The script and the uninstall file take their places together or not at
// all: a disk that fills up while either is written, or a target that
// cannot be replaced, leaves both old files as they were and no temporary
// file.
TEST(DriverTest, TheScriptAndTheUninstallFileAreCommittedTogether) {
  using Prepare = void (*)(testing::FakeFileSystem&);
  // With 100 bytes free neither file fits, and the script's error is reported first although the
  // uninstall file is written before it. With 100 bytes beyond the size of kUndoApp the uninstall
  // file is whole and just the script fails. In the last case the new script has already taken its
  // place when the second rename fails, so the old one has to be put back.
  const struct {
    const char* what;
    Prepare setup;
    std::string messages;
  } cases[] = {
      // The uninstall file is written first, then the rest of the script.
      {"the disk fills up before either is whole",
       [](testing::FakeFileSystem& f) { f.free_space = 100; },
       "Error:\n\tCan't write output \"s.nsh\": No space left on device\n"
       "Error:\n\tCan't write uninstall file \"u.nsh\": No space left on device\n"},
      {"the disk fills up before the script is whole",
       [](testing::FakeFileSystem& f) { f.free_space = kUndoApp.size() + 100; },
       "Error:\n\tCan't write output \"s.nsh\": No space left on device\n"},
      {"the script cannot replace its target",
       [](testing::FakeFileSystem& f) { f.unrenamable_targets.insert("/work/s.nsh"); },
       "Error:\n\tCan't write output \"s.nsh\": Permission denied\n"},
      {"the uninstall file cannot replace its target, after the script did",
       [](testing::FakeFileSystem& f) { f.unrenamable_targets.insert("/work/u.nsh"); },
       "Error:\n\tCan't write uninstall file \"u.nsh\": Permission denied\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DriverHost host;
    host.files.files["/work/s.nsh"] = "old script";
    host.files.files["/work/u.nsh"] = "old uninstall";
    c.setup(host.files);
    // All four failures give the same code and the same end state, whichever file was at fault, so
    // a user is not left with a script and an uninstall file from different runs.
    EXPECT_EQ(host.Run({"app.reg", "-o", "s.nsh", "-un", "u.nsh"}), 6);
    EXPECT_EQ(host.files.standard_error, Messages(c.messages));
    EXPECT_EQ(host.files.files["/work/s.nsh"], "old script");
    EXPECT_EQ(host.files.files["/work/u.nsh"], "old uninstall");
    EXPECT_EQ(FileNames(host.files),
              (std::vector<std::string>{"/work/app.reg", "/work/s.nsh", "/work/u.nsh"}));
  }
  // Room for both: both are replaced.
  DriverHost host;
  // No old uninstall file is set up here, so the commit has to manage one target that exists and
  // one that does not. The space is the sum of both texts and 100 bytes to spare.
  host.files.files["/work/s.nsh"] = "old script";
  host.files.free_space = kSourceScript.size() + kUndoApp.size() + 100;
  EXPECT_EQ(host.Run({"app.reg", "-o", "s.nsh", "-un", "u.nsh"}), 0);
  EXPECT_EQ(host.files.files["/work/s.nsh"], kSourceScript);
  EXPECT_EQ(host.files.files["/work/u.nsh"], kUndoApp);
}

// An output path the file system refuses (a symbolic link that another user
// planted in a shared folder) ends the run before anything is read, with
// the system's reason, and its target keeps its bytes.
TEST(DriverTest, AnOutputPathThatIsRefusedIsNamedWithTheReason) {
  const std::string reason =
      "it is a symbolic link in the shared folder /tmp that belongs to another user";
  for (const bool uninstall : {false, true}) {
    SCOPED_TRACE(uninstall ? "-un" : "-o");
    DriverHost host;
    // The folder has to exist in the fake, or the run could fail for a missing folder and the
    // refusal would go untested. The reason is passed on word for word, and the list of names
    // shows that neither the target nor a temporary file was made.
    host.files.directories.insert("/tmp");
    host.files.refused_outputs["/tmp/out.nsh"] = reason;
    const int code = uninstall ? host.Run({"app.reg", "-un", "/tmp/out.nsh"})
                               : host.Run({"app.reg", "-o", "/tmp/out.nsh"});
    EXPECT_EQ(code, 6);
    EXPECT_EQ(host.files.standard_error, Messages(std::string("Error:\n\tCan't create ") +
                                                  (uninstall ? "uninstall" : "output") +
                                                  " file \"/tmp/out.nsh\": " + reason + "\n"));
    EXPECT_EQ(host.files.standard_output, "");
    EXPECT_EQ(FileNames(host.files), std::vector<std::string>{"/work/app.reg"});
  }
}

// What the host met while reading the machine's registry files comes out
// as warnings, before the conversion's messages.
TEST(DriverTest, TheHostsWarningsAreWritten) {
  // The host gives the bare text and the driver adds the "Warning:" heading. The source is a REG
  // file that converts well, so a trouble with the registry files leaves the exit code at 0.
  DriverHost host;
  host.warnings = {"Can't read the Wine prefix's registry file \"/p/system.reg\": it is empty"};
  EXPECT_EQ(host.Run({"app.reg"}), 0);
  EXPECT_EQ(host.files.standard_error,
            Messages("Warning:\n\tCan't read the Wine prefix's registry file \"/p/system.reg\": it "
                     "is empty\n"));
}

// Memory that runs out outside the conversion (here in folder discovery)
// ends the run with its exit code, after the temporary files went.
TEST(DriverTest, AFailureOutsideTheConversionEndsTheRunWithItsCode) {
  // Throws as soon as an accessor is asked for. The source below is a REG file, so the folder
  // lookup is the use of a registry that sets this off, before any conversion.
  struct ThrowingRegistry : Registry {
    std::unique_ptr<RegistryAccessor> CreateAccessor(std::uint32_t) override {
      throw std::bad_alloc();
    }
  };
  // Replaces the registry for folders alone and keeps the files of DriverHost, so the test can
  // still check what became of the outputs.
  struct ThrowingHost : DriverHost {
    Registry& FolderRegistry(TextEncoding) override { return throwing; }
    ThrowingRegistry throwing;
  };
  ThrowingHost host;
  host.files.files["/work/out.nsh"] = "old";
  // Code 4 keeps this apart from memory that runs out while a source is converted, which gives 2
  // or 8. The old script stays, and no u.nsh or temporary file appears.
  EXPECT_EQ(host.Run({"app.reg", "-o", "out.nsh", "-un", "u.nsh"}), 4);
  EXPECT_EQ(host.files.standard_error, Messages("Error:\n\tMemory problem\n"));
  EXPECT_EQ(host.files.files["/work/out.nsh"], "old");
  EXPECT_EQ(FileNames(host.files), (std::vector<std::string>{"/work/app.reg", "/work/out.nsh"}));
}

// A dot counts just in the last part of the path: the one in C:\Data.old belongs to the folder, so
// .nsh is appended to app. With several dots the last one counts, so app.2006.reg keeps .2006. A
// name that is all extension, .reg, becomes .nsh.
TEST(NshPathTest, ChangesOrAppendsTheExtension) {
  const struct {
    const char* path;
    const char* expected;
  } cases[] = {
      {R"(C:\Data\app.reg)", R"(C:\Data\app.nsh)"},
      {R"(C:\Data\app.2006.reg)", R"(C:\Data\app.2006.nsh)"},
      {R"(C:\Data.old\app)", R"(C:\Data.old\app.nsh)"},
      {"C:app", "C:app.nsh"},
      {"/data.old/app", "/data.old/app.nsh"},
      {"/data/app.reg", "/data/app.nsh"},
      {"/data/.reg", "/data/.nsh"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(NshPathFor(c.path), c.expected);
  }
}

}  // namespace
}  // namespace kalvoren

namespace kalvoren {
namespace {

// A QWORD has no NSIS command: the System plug-in writes it with its type,
// and -noplugin writes its bytes as binary data with the warning that says so.
TEST(DriverTest, OptionNopluginWritesWithNsisCommandsOnly) {
  // The eight bytes are stored lowest first, so 01 to 08 read as a number are 0x0807060504030201,
  // which the plug-in line writes without the leading zero. Before it stand the type 11, the b of
  // hex(b), and the size 8. The binary line keeps the bytes in the order of the file.
  for (const bool off : {false, true}) {
    SCOPED_TRACE(off ? "-noplugin" : "default");
    testing::FakeHost host;
    host.files.files["/work/q.reg"] =
        "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n\"q\"=hex(b):01,02,03,04,05,06,07,08\r\n";
    std::vector<std::string> arguments{"q.reg"};
    if (off) arguments.push_back("-noplugin");
    EXPECT_EQ(RunDriver(arguments, host), 0);
    const std::string& script = host.files.standard_output;
    // The search text has a line break at both ends, so it matches a complete line and not a part
    // of a longer one. Both lines are looked for in both modes, which proves that the value is
    // written one way and not twice.
    const bool plugin_line = script.find(
                                 "\r\n!insertmacro KalvorenReg HKEY_CURRENT_USER \"K\" \"q\" 11 8 "
                                 "\"l0x807060504030201\"\r\n") != std::string::npos;
    const bool binary_line =
        script.find("\r\nWriteRegBin HKEY_CURRENT_USER \"K\" \"q\" 0102030405060708\r\n") !=
        std::string::npos;
    EXPECT_EQ(plugin_line, !off) << script;
    EXPECT_EQ(binary_line, off) << script;
    EXPECT_EQ(host.files.standard_error.find("written as REG_BINARY") != std::string::npos, off);
  }
}

// A UTF-16 REG file with a Cyrillic key, value name and string: -utf8 keeps
// them after a byte order mark, in the script and the uninstall file, and
// warns of nothing; the default mode writes "?" and warns.
TEST(DriverTest, OptionUtf8KeepsEveryCharacterAfterAByteOrderMark) {
  const std::u16string text =
      u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\\u0426]\r\n"
      u"\"\u042F\"=\"\u0434\U0001F600\"\r\n";
  std::string file = "\xFF\xFE";
  // Writes each UTF-16 unit with its low byte first, as the FF FE mark announces: U+0426 becomes
  // 26 04. The character U+1F600 is already two units in the text, D83D and DE00, and gives four
  // bytes.
  for (const char16_t unit : text) {
    file += static_cast<char>(unit & 0xFF);
    file += static_cast<char>(unit >> 8);
  }
  // Each check is tied to the flag, so the default mode has to lack the mark and the kept
  // characters and has to warn, while -utf8 has to do the opposite.
  for (const bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8);
    testing::FakeHost host;
    host.files.files["/work/u.reg"] = file;
    std::vector<std::string> arguments{"u.reg", "-un", "undo.nsh"};
    if (utf8) arguments.push_back("-utf8");
    EXPECT_EQ(RunDriver(arguments, host), 0);
    const std::string& script = host.files.standard_output;
    EXPECT_EQ(script.starts_with("\xEF\xBB\xBF"), utf8);
    // The uninstall file too, which makensis on Windows would read in the
    // code page without it.
    const std::string& undo = host.files.files["/work/undo.nsh"];
    EXPECT_EQ(undo.starts_with("\xEF\xBB\xBF"), utf8);
    EXPECT_EQ(undo.find("DeleteRegValue HKEY_CURRENT_USER \"\xD0\xA6\" \"\xD0\xAF\"") !=
                  std::string::npos,
              utf8)
        << undo;
    const bool warned = host.files.standard_error.find("ANSI code page") != std::string::npos;
    EXPECT_EQ(warned, !utf8);
    // The same characters in UTF-8: U+0426 is D0 A6, and the two units of U+1F600 have to be
    // joined into the single sequence F0 9F 98 80. Units converted one by one would give other
    // bytes and fail here.
    const std::string kept =
        "WriteRegStr HKEY_CURRENT_USER \"\xD0\xA6\" \"\xD0\xAF\" \"\xD0\xB4\xF0\x9F\x98\x80\"";
    EXPECT_EQ(script.find(kept) != std::string::npos, utf8) << script;
  }
}

}  // namespace
}  // namespace kalvoren
