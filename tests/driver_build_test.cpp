// The driver's parts that serve a build which calls the program: --version,
// arguments from a file and the warnings written into the script (-w).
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

const std::string kIdentity = Crlf(kIdentityText);

// A REG file with a line that holds no "=": the conversion warns about it.
constexpr std::string_view kStrayText =
    "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\App]\r\n\"a\"=\"b\"\r\nstray \"line\"\r\n";
const std::string kStrayLines = "WriteRegStr HKEY_CURRENT_USER \"Software\\App\" \"a\" \"b\"\n";
const std::string kStrayWarning = "1 line without \"=\" was skipped: \"stray \"line\"\"";
const std::string kStrayWarningLine =
    "!warning \"app.reg: 1 line without $\\\"=$\\\" was skipped: $\\\"stray "
    "$\\\"line$\\\"$\\\"\"\r\n";

struct BuildHost : FakeHost {
  BuildHost() { files.files["/work/app.reg"] = std::string(kStrayText); }
  int Run(const std::vector<std::string>& arguments) { return RunDriver(arguments, *this); }
};

TEST(DriverBuildTest, VersionAloneWritesTheVersionLineToStandardOutput) {
  const struct {
    std::vector<std::string> arguments;
    std::string args_file;
  } cases[] = {
      {{"--version"}, ""},
      {{"@args"}, "--version\r\n"},
      // Asked before any source is looked at: a file of that name is none.
      {{"--version"}, "-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.args_file);
    BuildHost host;
    host.files.files["/work/args"] = c.args_file;
    if (c.args_file == "-") host.files.files["/work/--version"] = std::string(kStrayText);
    EXPECT_EQ(host.Run(c.arguments), 0);
    EXPECT_EQ(host.files.standard_output, "kalvoren 0.12\n");
    EXPECT_EQ(host.files.standard_error, "");
  }
  // With company it is an option no run knows.
  BuildHost host;
  EXPECT_EQ(host.Run({"app.reg", "--version"}), 0);
  EXPECT_EQ(host.files.standard_error, kIdentity +
                                           Crlf("Warning:\n\tUnknown option --version ignored\n") +
                                           Crlf("Warning:\n\t" + kStrayWarning + "\n"));
  // A version line that cannot be written is no success.
  BuildHost full;
  full.files.standard_output_capacity = 3;
  EXPECT_EQ(full.Run({"--version"}), 6);
  EXPECT_EQ(full.files.standard_error, Crlf("Error:\n\tCan't write output\n"));
}

TEST(DriverBuildTest, ArgumentsFromAFileCountAsTyped) {
  BuildHost host;
  host.files.files["/work/my dir/args.txt"] = "\xEF\xBB\xBF/work/app.reg\r\n-o\r\nout put.nsh\r\n";
  EXPECT_EQ(host.Run({"@my dir/args.txt", "-s"}), 0);
  EXPECT_EQ(host.files.standard_output, "");
  EXPECT_EQ(host.files.files["/work/out put.nsh"], Framed(kStrayLines));

  BuildHost missing;
  EXPECT_EQ(missing.Run({"app.reg", "@nothing"}), 1);
  EXPECT_EQ(
      missing.files.standard_error,
      kIdentity + Crlf("Error:\n\tCan't read argument file nothing: No such file or directory\n"));
  EXPECT_EQ(missing.files.standard_output, "");
  // A file that holds nothing leaves no arguments: the usage text.
  BuildHost empty;
  empty.files.files["/work/empty"] = "\r\n";
  EXPECT_EQ(empty.Run({"@empty"}), 0);
  EXPECT_EQ(empty.files.standard_error, kIdentity + Crlf(kUsageText));
}

// A key from a file is named in the run's text: the code page by default,
// UTF-8 with -utf8 (the fake registry holds its names in the text asked for).
TEST(DriverBuildTest, ARegistryKeyFromAFileIsNamedInTheRunsText) {
  const struct {
    const char* what;
    const char* stored_key;
    std::string extra_line;
    const char* line;
  } cases[] = {
      {"default text", "Soft ware\\Caf\xE9", "", "WriteRegStr HKCU \"Soft ware\\Caf\xE9\""},
      {"-utf8", "Soft ware\\Caf\xC3\xA9", "-utf8\n", "WriteRegStr HKCU \"Soft ware\\Caf\xC3\xA9\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BuildHost host;
    host.memory_registry().SetString(RootKey::CurrentUser, c.stored_key, "v", "1");
    host.files.files["/work/args"] = "HKCU\\Soft ware\\Caf\xC3\xA9\n" + c.extra_line;
    EXPECT_EQ(host.Run({"@args"}), 0);
    EXPECT_NE(host.files.standard_output.find(std::string(c.line) + " \"v\" \"1\""),
              std::string::npos)
        << host.files.standard_output;
    // Typed in a UTF-8 terminal, the key is the same.
    BuildHost typed;
    typed.memory_registry().SetString(RootKey::CurrentUser, c.stored_key, "v", "1");
    std::vector<std::string> arguments{"HKCU\\Soft ware\\Caf\xC3\xA9"};
    if (!c.extra_line.empty()) arguments.push_back("-utf8");
    EXPECT_EQ(typed.Run(arguments), 0);
    EXPECT_EQ(typed.files.standard_output, host.files.standard_output);
  }
}

// Typed arguments are UTF-8 text, read into the run's text as a file's
// lines are: a -map path matches the code page's bytes of an ANSI REG file,
// a -map text lands in a code-page script as the code page's byte, a -x key
// leaves out the key of that name.
TEST(DriverBuildTest, TypedArgumentsAreTakenInTheRunsTextAsFileLinesAre) {
  const std::string source =
      "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\App]\r\n"
      "\"p\"=\"C:\\\\Caf\xE9\\\\x.exe\"\r\n\"q\"=\"C:\\\\App\\\\y\"\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Caf\xE9]\r\n\"r\"=\"1\"\r\n";
  const std::vector<std::string> options{"-s",
                                         "-map",
                                         "C:\\Caf\xC3\xA9=$INSTDIR",
                                         "-map",
                                         "C:\\App=C:\\Caf\xC3\xA9",
                                         "-x",
                                         "HKCU\\Software\\Caf\xC3\xA9"};
  const struct {
    const char* what;
    std::string run_text;
    std::string script;
  } cases[] = {
      {"default text", "",
       Framed("WriteRegStr HKEY_CURRENT_USER \"Software\\App\" \"p\" \"$INSTDIR\\x.exe\"\n"
              "WriteRegStr HKEY_CURRENT_USER \"Software\\App\" \"q\" \"C:\\Caf\xE9\\y\"\n")},
      {"-utf8", "-utf8",
       "\xEF\xBB\xBF" +
           Framed("WriteRegStr HKEY_CURRENT_USER \"Software\\App\" \"p\" \"$INSTDIR\\x.exe\"\n"
                  "WriteRegStr HKEY_CURRENT_USER \"Software\\App\" \"q\" "
                  "\"C:\\Caf\xC3\xA9\\y\"\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> typed{"app.reg"};
    typed.insert(typed.end(), options.begin(), options.end());
    if (!c.run_text.empty()) typed.push_back(c.run_text);
    std::string lines;
    for (const std::string& argument : typed) lines += argument + "\n";
    for (const bool from_file : {false, true}) {
      SCOPED_TRACE(from_file ? "from a file" : "typed");
      BuildHost host;
      host.files.files["/work/app.reg"] = source;
      host.files.files["/work/args"] = lines;
      EXPECT_EQ(host.Run(from_file ? std::vector<std::string>{"@args"} : typed), 0);
      EXPECT_EQ(host.files.standard_output, c.script);
    }
  }
}

// Arguments that cannot be had end the run before any output: a file that
// cannot be read, with exit 1, as a source that cannot; a typed argument or
// a file's line that is no UTF-8, with exit 3, as a refused argument.
TEST(DriverBuildTest, ArgumentsThatCannotBeHadEndTheRunWithTheirExitCode) {
  const struct {
    std::vector<std::string> arguments;
    int code;
    const char* error;
  } cases[] = {
      {{"app.reg", "-o", "bad\xFF.nsh"}, 3, "Argument 3 is no UTF-8 text: \"bad\\xFF.nsh\""},
      {{"app.reg", "@args"}, 3, "Line 2 of argument file args is no UTF-8 text: \"bad\\xFF.nsh\""},
      {{"app.reg", "@big"},
       1,
       "Argument file big is too large: the argument files of a run may hold 1 MiB in all"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    BuildHost host;
    host.files.files["/work/args"] = "-o\nbad\xFF.nsh\n";
    host.files.files["/work/big"] = std::string(std::size_t{2} << 20, '\n');
    EXPECT_EQ(host.Run(c.arguments), c.code);
    EXPECT_EQ(host.files.standard_error,
              kIdentity + Crlf("Error:\n\t" + std::string(c.error) + "\n"));
    EXPECT_EQ(host.files.standard_output, "");
    EXPECT_EQ(host.files.files.count("/work/bad\xFF.nsh") +
                  host.files.files.count("/work/bad\xEF\xBF\xBD.nsh"),
              0u);
  }
}

// With -w every warning of the run is also a !warning line that names the
// source: those of the command line after the byte order mark and before
// the banner, those of the conversion where they are given, in the script
// and the uninstall file.
TEST(DriverBuildTest, OptionWWritesEveryWarningIntoTheScripts) {
  const std::string unknown = "!warning \"app.reg: Unknown option -X ignored\"\r\n";
  const std::string deletions =
      "!warning \"app.reg: 1 deletion in the script has no counterpart in the uninstall file\"\r\n";
  BuildHost host;
  host.files.files["/work/app.reg"] =
      std::string(kStrayText) + "\r\n[-HKEY_CURRENT_USER\\Software\\Old]\r\n";
  EXPECT_EQ(host.Run({"app.reg", "-X", "-w", "-utf8", "-o", "s.nsh", "-un", "u.nsh"}), 0);
  EXPECT_EQ(host.files.files["/work/s.nsh"],
            "\xEF\xBB\xBF" + unknown +
                Framed(kStrayLines + "DeleteRegKey HKEY_CURRENT_USER \"Software\\Old\"\n") +
                kStrayWarningLine + deletions);
  const std::string& uninstall = host.files.files["/work/u.nsh"];
  EXPECT_TRUE(uninstall.starts_with("\xEF\xBB\xBF" + unknown + kStrayWarningLine)) << uninstall;
  EXPECT_TRUE(uninstall.ends_with(deletions)) << uninstall;
  // Standard error is the same with -w or without.
  BuildHost plain;
  plain.files.files["/work/app.reg"] = host.files.files["/work/app.reg"];
  EXPECT_EQ(plain.Run({"app.reg", "-X", "-utf8", "-o", "s.nsh", "-un", "u.nsh"}), 0);
  EXPECT_EQ(host.files.standard_error, plain.files.standard_error);
  EXPECT_EQ(plain.files.files["/work/s.nsh"].find("!warning"), std::string::npos);
}

TEST(DriverBuildTest, OptionWLeavesTheOldScriptWhenTheRunWroteNone) {
  BuildHost host;
  host.files.files["/work/s.nsh"] = "old";
  EXPECT_EQ(host.Run({"HKCU\\Missing", "-w", "-X", "-o", "s.nsh"}), 2);
  EXPECT_EQ(host.files.files["/work/s.nsh"], "old");
  EXPECT_EQ(host.files.files.count("/work/s.nsh.tmp"), 0u);
}

}  // namespace
}  // namespace kalvoren
