#include "driver/driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_host.h"
#include "test_support.h"

namespace kalvoren {
namespace {

using testing::Crlf;
using testing::FakeHost;
using testing::Framed;

constexpr std::string_view kSourceText =
    "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\App]\r\n\"a\"=\"b\"\r\n";
const std::string kSourceScript =
    Framed("WriteRegStr HKEY_CURRENT_USER \"Software\\App\" \"a\" \"b\"\n");

const std::string kIdentity = Crlf(kIdentityText);
const std::string kUsage = Crlf(kUsageText);

std::string Messages(std::string_view text) {
  return kIdentity + Crlf(text);
}

// A host whose folder "/work" holds app.reg, and whose registry holds one
// value under HKEY_CURRENT_USER\K.
struct DriverHost : FakeHost {
  DriverHost() {
    files.files["/work/app.reg"] = std::string(kSourceText);
    memory_registry().SetString(RootKey::CurrentUser, "K", "v", "1");
  }
  int Run(const std::vector<std::string>& arguments) { return RunDriver(arguments, *this); }
};

TEST(DriverTest, NoArgumentsWritesIdentityAndUsageAndExitsZero) {
  DriverHost host;
  EXPECT_EQ(host.Run({}), 0);
  EXPECT_EQ(host.files.standard_error, kIdentity + kUsage);
  EXPECT_EQ(host.files.standard_output, "");
}

TEST(DriverTest, IdentityAndUsageTexts) {
  EXPECT_EQ(kIdentityText,
            "Kalvoren version 0.11 by the Kalvoren contributors\n"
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
            "\t-utf8        -- write the script in UTF-8 with a byte order mark,\n"
            "\t                keeping every character (for Unicode installers)");
}

TEST(DriverTest, SourceClassificationFailures) {
  const struct {
    const char* source;
    int code;
    const char* message;
  } cases[] = {
      {"HKLM", 1, "Error:\n\tIncorrect input name\n"},
      {"no-such-file.reg", 1, "Error:\n\tIncorrect input name\n"},
      {"/work", 1, "Error:\n\tIncorrect input name\n"},  // a folder is never a REG file
      {R"(hklm\Software)", 2, "Error:\n\tCan't find input file or registry key\n"},
      {R"(\Software)", 2, "Error:\n\tCan't find input file or registry key\n"},
      {R"(HKEY_LOCAL_MACHINEX\Software)", 2, "Error:\n\tCan't find input file or registry key\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    DriverHost host;
    EXPECT_EQ(host.Run({c.source}), c.code);
    EXPECT_EQ(host.files.standard_error, Messages(c.message) + kUsage);
    EXPECT_EQ(host.files.standard_output, "");
  }
}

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
    host.memory_registry().SetString(c.root, c.key, "v", "1");
    EXPECT_EQ(host.Run({c.source}), 0);
    EXPECT_EQ(host.files.standard_error, kIdentity);
    EXPECT_EQ(host.files.standard_output, Framed(std::string(c.line) + " \"v\" \"1\"\n"));
  }
}

TEST(DriverTest, OptionsWithARegistryKey) {
  const std::string recursed = Framed(
      "WriteRegStr HKCU \"K\" \"v\" \"1\"\nWriteRegStr HKCU \"K\" \"dir\" \"$WINDIR\\x\"\n"
      "WriteRegStr HKCU \"K\\Sub\" \"w\" \"2\"\n");
  const std::string unsubstituted = Framed(
      "WriteRegStr HKCU \"K\" \"v\" \"1\"\nWriteRegStr HKCU \"K\" \"dir\" \"C:\\Windows\\x\"\n");
  const std::string substituted =
      Framed("WriteRegStr HKCU \"K\" \"v\" \"1\"\nWriteRegStr HKCU \"K\" \"dir\" \"$WINDIR\\x\"\n");
  const struct {
    std::vector<std::string> arguments;
    int code;
    const char* messages;
    std::string script;
  } cases[] = {
      {{R"(HKCU\K)"}, 0, "", substituted},
      {{R"(HKCU\K)", "-r"}, 0, "", recursed},
      {{R"(HKCU\K)", "-s"}, 0, "", unsubstituted},
      // Options are whole, case-sensitive arguments; others are passed over.
      {{R"(HKCU\K)", "-S", "-rs", "-x"}, 0, "", substituted},
      {{R"(HKCU\K)", "-O"}, 5, "Error:\n\tUse option -O only for .reg-files\n", ""},
      {{R"(HKCU\K)", "-o", "x.nsh", "-O"}, 5, "Error:\n\tUse option -O only for .reg-files\n", ""},
      {{R"(HKCU\K)", "-r", "-o"}, 3, "Error:\n\tOutput file expected\n", ""},
      {{R"(HKCU\K)", "-o", "", "-r"}, 0, "", recursed},
  };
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
       "Warning:\n\tOutput is specified twice\n",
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
    if (c.output_file.empty()) {
      EXPECT_EQ(host.files.standard_output, kSourceScript);
    } else {
      EXPECT_EQ(host.files.standard_output, "");
      EXPECT_EQ(host.files.files[c.output_file], kSourceScript);
    }
  }
}

TEST(DriverTest, TheConverterStatusIsTheExitCode) {
  DriverHost host;
  host.memory_registry().RefuseAccessors(true);
  EXPECT_EQ(host.Run({R"(HKCU\K)"}), 1);
  EXPECT_EQ(host.files.standard_error,
            Messages("Warning:\n\tError opening registry\nWarning:\n\tError opening registry\n"
                     "Error:\n\tError opening registry\n"));
  host.files.standard_error.clear();
  host.memory_registry().RefuseAccessors(false);
  EXPECT_EQ(host.Run({R"(HKCU\Missing)"}), 2);
  EXPECT_EQ(host.files.standard_error, Messages("Error:\n\tRegistry error\n"));
}

TEST(DriverTest, AnOutputFileThatCannotBeCreatedEndsTheRunBeforeConverting) {
  DriverHost host;
  EXPECT_EQ(host.Run({"app.reg", "-o", "/work/missing/out.nsh"}), 6);
  EXPECT_EQ(host.files.standard_error, Messages("Error:\n\tCan't create output file\n"));
  EXPECT_EQ(host.files.standard_output, "");
}

TEST(DriverTest, AFailedWriteIsReportedAtTheEnd) {
  DriverHost host;
  host.files.standard_output_capacity = 3;
  EXPECT_EQ(host.Run({"app.reg"}), 6);
  EXPECT_EQ(host.files.standard_error, Messages("Error:\n\tCan't write output\n"));
  EXPECT_EQ(host.files.standard_output, kSourceScript.substr(0, 3));
}

TEST(DriverTest, AnOutputThatIsTheSourceItselfIsRefusedAndTheSourceKept) {
  for (const std::string output : {"app.reg", "/work/./app.reg"}) {
    SCOPED_TRACE(output);
    DriverHost host;
    EXPECT_EQ(host.Run({"app.reg", "-o", output}), 7);
    EXPECT_EQ(host.files.standard_error, Messages("Error:\n\tOutput file is the input file\n"));
    EXPECT_EQ(host.files.files["/work/app.reg"], kSourceText);
  }
}

TEST(DriverTest, OptionCapitalOOnANshSourceIsRefused) {
  DriverHost host;
  host.files.files["/work/data.nsh"] = std::string(kSourceText);
  EXPECT_EQ(host.Run({"data.nsh", "-O"}), 7);
  EXPECT_EQ(host.files.standard_error, Messages("Error:\n\tOutput file is the input file\n"));
  EXPECT_EQ(host.files.files["/work/data.nsh"], kSourceText);
}

TEST(DriverTest, AFailureAfterTheBeginBannerIsReportedWithExitCodeEight) {
  DriverHost host;
  host.files.read_fails_after = 20;  // within the first key's section
  EXPECT_EQ(host.Run({"app.reg", "-o", "out.nsh"}), 8);
  EXPECT_EQ(host.files.standard_error, Messages("Error:\n\tError reading reg file\n"));
  EXPECT_EQ(host.files.files["/work/out.nsh"], Framed(""));  // closed, with its end banner
}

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

// A UTF-16 REG file with a Cyrillic key, value name and string: -utf8 keeps
// them after a byte order mark and warns of nothing; the default mode writes
// "?" and warns.
TEST(DriverTest, OptionUtf8KeepsEveryCharacterAfterAByteOrderMark) {
  const std::u16string text =
      u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\\u0426]\r\n"
      u"\"\u042F\"=\"\u0434\U0001F600\"\r\n";
  std::string file = "\xFF\xFE";
  for (const char16_t unit : text) {
    file += static_cast<char>(unit & 0xFF);
    file += static_cast<char>(unit >> 8);
  }
  for (const bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8);
    testing::FakeHost host;
    host.files.files["/work/u.reg"] = file;
    std::vector<std::string> arguments{"u.reg"};
    if (utf8) arguments.push_back("-utf8");
    EXPECT_EQ(RunDriver(arguments, host), 0);
    const std::string& script = host.files.standard_output;
    EXPECT_EQ(script.starts_with("\xEF\xBB\xBF"), utf8);
    const bool warned = host.files.standard_error.find("ANSI code page") != std::string::npos;
    EXPECT_EQ(warned, !utf8);
    const std::string kept =
        "WriteRegStr HKEY_CURRENT_USER \"\xD0\xA6\" \"\xD0\xAF\" \"\xD0\xB4\xF0\x9F\x98\x80\"";
    EXPECT_EQ(script.find(kept) != std::string::npos, utf8) << script;
  }
}

}  // namespace
}  // namespace kalvoren
