#include "driver/driver.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "script/conversion_error.h"
#include "script/script_lines.h"
#include "script/string_sink.h"
#include "test_support.h"

namespace kalvoren {
namespace {

using testing::Crlf;
using testing::Framed;
using testing::ReadFileBytes;
using testing::TempDir;

// Records what the driver asked for and writes a small script.
class FakeConverters : public Converters {
 public:
  int status = 0;
  std::optional<std::string> throw_message;
  bool write_lines = false;  // a framed script with a value and a deletion
  std::vector<std::string> calls;
  bool suppress_folders_seen = false;
  RecurseSubkeys recurse_seen = RecurseSubkeys::No;

  void DiscoverSpecialFolders(RunContext& run) override {
    calls.push_back("discover");
    suppress_folders_seen = run.text.SuppressFolders;
  }
  int ConvertRegFile(RunContext&, ScriptStream& out, const std::string& path) override {
    calls.push_back("file " + path);
    return Write(out);
  }
  int ConvertRegistryKey(RunContext&, ScriptStream& out, RecurseSubkeys recurse,
                         const std::string& key_path, const std::string& root_text,
                         RootKey root) override {
    recurse_seen = recurse;
    calls.push_back("key " + root_text + "|" + key_path + "|" +
                    std::to_string(static_cast<std::uint32_t>(root)));
    return Write(out);
  }

 private:
  int Write(ScriptStream& out) {
    if (write_lines) {
      BeginBanner(out);
      StringLine(out, "HKCU", "K", QName{R"("n")"}, R"("v")");
      DeleteKeyLine(out, "HKCU", R"(K\Old)");
      EndBanner(out);
      return status;
    }
    out.Write("script\n");
    if (throw_message) throw ConversionError(*throw_message);
    return status;
  }
};

struct RunResult {
  int code = -1;
  std::string messages;
  std::string standard_output;
};

RunResult RunWith(const std::vector<std::string>& arguments, FakeConverters& converters,
                  std::size_t output_capacity = std::string::npos) {
  RunResult run;
  auto message_bytes = std::make_shared<std::string>();
  auto output_bytes = std::make_shared<std::string>();
  {
    MessageStream messages(std::make_unique<StringSink>(message_bytes));
    run.code = RunDriver(
        arguments, messages,
        [&] { return std::make_unique<StringSink>(output_bytes, output_capacity); }, converters);
  }
  run.messages = *message_bytes;
  run.standard_output = *output_bytes;
  return run;
}

const std::string kIdentity = Crlf(kIdentityText);
const std::string kUsage = Crlf(kUsageText);

std::string Messages(std::string_view text) {
  return kIdentity + Crlf(text);
}

TEST(DriverTest, NoArgumentsWritesIdentityAndUsageAndExitsZero) {
  FakeConverters converters;
  const RunResult run = RunWith({}, converters);
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.messages, kIdentity + kUsage);
  EXPECT_TRUE(run.messages.ends_with("specified file"));  // no line break after the last line
  EXPECT_EQ(run.standard_output, "");
  EXPECT_TRUE(converters.calls.empty());
}

TEST(DriverTest, IdentityTextNamesVersionAndCredit) {
  EXPECT_EQ(kIdentityText,
            "Kalvoren version 0.11 by the Kalvoren contributors\n"
            "Converts registry informarion into NSIS-script commands\n\n");
}

TEST(DriverTest, SourceClassificationFailures) {
  const struct {
    const char* source;
    int code;
    const char* message;
  } cases[] = {
      {"HKLM", 1, "Error:\n\tIncorrect input name\n"},
      {"no-such-file.reg", 1, "Error:\n\tIncorrect input name\n"},
      {R"(hklm\Software)", 2, "Error:\n\tCan't find input file or registry key\n"},
      {R"(\Software)", 2, "Error:\n\tCan't find input file or registry key\n"},
      {R"(HKEY_LOCAL_MACHINEX\Software)", 2, "Error:\n\tCan't find input file or registry key\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    FakeConverters converters;
    const RunResult run = RunWith({c.source}, converters);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.messages, Messages(c.message) + kUsage);
    EXPECT_EQ(run.standard_output, "");
    EXPECT_TRUE(converters.calls.empty());
  }
}

TEST(DriverTest, RegistryKeySourcesSplitAtTheFirstBackslashAndKeepTheRootAsTyped) {
  const struct {
    const char* source;
    const char* call;
  } cases[] = {
      {R"(HKLM\Software)", "key HKLM|Software|2147483650"},
      {R"(HKEY_LOCAL_MACHINE\Software)", "key HKEY_LOCAL_MACHINE|Software|2147483650"},
      {R"(HKU\.DEFAULT\Software)", "key HKU|.DEFAULT\\Software|2147483651"},
      {R"(HKLM\)", "key HKLM||2147483650"},
      {R"(HKCU\\Lead)", "key HKCU|\\Lead|2147483649"},
      {R"(HKCR\x)", "key HKCR|x|2147483648"},
      {R"(HKCC\x)", "key HKCC|x|2147483653"},
      {R"(HKEY_DYN_DATA\x)", "key HKEY_DYN_DATA|x|2147483654"},
      {R"(HKPD\x)", "key HKPD|x|2147483652"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    FakeConverters converters;
    const RunResult run = RunWith({c.source}, converters);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(converters.calls, (std::vector<std::string>{"discover", c.call}));
    EXPECT_EQ(run.messages, kIdentity);
    EXPECT_EQ(run.standard_output, "script\r\n");
  }
}

TEST(DriverTest, OptionsWithARegistryKey) {
  const struct {
    std::vector<std::string> arguments;
    int code;
    const char* messages;
    RecurseSubkeys recurse;
    bool suppress;
    bool converted;
  } cases[] = {
      {{R"(HKCU\K)", "-r"}, 0, "", RecurseSubkeys::Yes, false, true},
      {{R"(HKCU\K)", "-s"}, 0, "", RecurseSubkeys::No, true, true},
      {{R"(HKCU\K)", "-S", "-rs", "-x"}, 0, "", RecurseSubkeys::No, false, true},
      {{R"(HKCU\K)", "-O"},
       5,
       "Error:\n\tUse option -O only for .reg-files\n",
       RecurseSubkeys::No,
       false,
       false},
      {{R"(HKCU\K)", "-o", "x.nsh", "-O"},
       5,
       "Error:\n\tUse option -O only for .reg-files\n",
       RecurseSubkeys::No,
       false,
       false},
      {{R"(HKCU\K)", "-r", "-o"},
       3,
       "Error:\n\tOutput file expected\n",
       RecurseSubkeys::No,
       false,
       false},
      {{R"(HKCU\K)", "-o", "", "-r"}, 0, "", RecurseSubkeys::Yes, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    FakeConverters converters;
    const RunResult run = RunWith(c.arguments, converters);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.messages, Messages(c.messages));
    EXPECT_EQ(converters.calls.size(), c.converted ? 2u : 0u);
    if (c.converted) {
      EXPECT_EQ(converters.recurse_seen, c.recurse);
      EXPECT_EQ(converters.suppress_folders_seen, c.suppress);
      EXPECT_EQ(run.standard_output, "script\r\n");
    }
  }
}

class DriverFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string source = dir.Write("app.reg", "REGEDIT4\r\n");
  std::string Path(const char* name) const { return (dir.path() / name).string(); }
};

TEST_F(DriverFileTest, AnExistingFileIsARegFileWhateverItsName) {
  FakeConverters converters;
  const RunResult run = RunWith({source}, converters);
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(converters.calls, (std::vector<std::string>{"discover", "file " + source}));
}

TEST_F(DriverFileTest, ADirectoryIsNeverARegFile) {
  FakeConverters converters;
  const RunResult run = RunWith({dir.path().string()}, converters);
  EXPECT_NE(run.code, 0);
  EXPECT_TRUE(converters.calls.empty());
}

TEST_F(DriverFileTest, OptionsWithARegFile) {
  const std::string nsh = Path("app.nsh");
  const struct {
    std::vector<std::string> arguments;
    int code;
    std::string messages;
    std::string output_file;  // empty: standard output
  } cases[] = {
      {{source, "-r"},
       0,
       "Warning:\n\tUse option -r only when registry is used as data source\n",
       ""},
      {{source, "-r", "-r"},
       0,
       "Warning:\n\tUse option -r only when registry is used as data source\n"
       "Warning:\n\tUse option -r only when registry is used as data source\n",
       ""},
      {{source, "-O"}, 0, "", nsh},
      {{source, "-o", Path("a.nsh"), "-o", Path("b.nsh")},
       0,
       "Warning:\n\tOutput is specified twice\n",
       Path("a.nsh")},
      {{source, "-O", "-o", "-r"},
       0,
       "Warning:\n\tOutput is specified twice\n"
       "Warning:\n\tUse option -r only when registry is used as data source\n",
       nsh},
      {{source, "-o", Path("-r")}, 0, "", Path("-r")},
      {{source, "-o", Path("a.nsh"), "-O"},
       0,
       "Warning:\n\tOutput is specified twice\n",
       Path("a.nsh")},
      {{source, "-o", "", "-O"}, 0, "", nsh},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    std::filesystem::remove(nsh);
    FakeConverters converters;
    const RunResult run = RunWith(c.arguments, converters);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.messages, Messages(c.messages));
    if (c.output_file.empty()) {
      EXPECT_EQ(run.standard_output, "script\r\n");
    } else {
      EXPECT_EQ(run.standard_output, "");
      EXPECT_EQ(ReadFileBytes(c.output_file), "script\r\n");
    }
  }
}

TEST_F(DriverFileTest, TheConverterStatusIsTheExitCode) {
  FakeConverters converters;
  converters.status = 3;
  EXPECT_EQ(RunWith({source}, converters).code, 3);
}

TEST_F(DriverFileTest, AnOutputFileThatCannotBeCreatedEndsTheRunBeforeConverting) {
  FakeConverters converters;
  const RunResult run = RunWith({source, "-o", Path("missing/out.nsh")}, converters);
  EXPECT_EQ(run.code, 6);
  EXPECT_EQ(run.messages, Messages("Error:\n\tCan't create output file\n"));
  EXPECT_TRUE(converters.calls.empty());
}

TEST_F(DriverFileTest, AFailedWriteIsReportedAtTheEnd) {
  FakeConverters converters;
  const RunResult run = RunWith({source}, converters, 3);
  EXPECT_EQ(run.code, 6);
  EXPECT_EQ(run.messages, Messages("Error:\n\tCan't write output\n"));
  EXPECT_EQ(converters.calls.size(), 2u);
}

TEST_F(DriverFileTest, AnOutputThatIsTheSourceItselfIsRefusedAndTheSourceKept) {
  const std::string spelled_otherwise = (dir.path() / "." / "app.reg").string();
  for (const std::string& output : {source, spelled_otherwise}) {
    SCOPED_TRACE(output);
    FakeConverters converters;
    const RunResult run = RunWith({source, "-o", output}, converters);
    EXPECT_EQ(run.code, 7);
    EXPECT_EQ(run.messages, Messages("Error:\n\tOutput file is the input file\n"));
    EXPECT_EQ(ReadFileBytes(source), "REGEDIT4\r\n");
    EXPECT_TRUE(converters.calls.empty());
  }
}

TEST_F(DriverFileTest, OptionCapitalOOnANshSourceIsRefused) {
  const std::string nsh_source = dir.Write("data.nsh", "REGEDIT4\r\n");
  FakeConverters converters;
  const RunResult run = RunWith({nsh_source, "-O"}, converters);
  EXPECT_EQ(run.code, 7);
  EXPECT_EQ(ReadFileBytes(nsh_source), "REGEDIT4\r\n");
}

TEST_F(DriverFileTest, AFailureAfterTheBeginBannerIsReportedWithExitCodeEight) {
  FakeConverters converters;
  converters.throw_message = "Failed to get data for 'x'";
  const RunResult run = RunWith({source, "-o", Path("out.nsh")}, converters);
  EXPECT_EQ(run.code, 8);
  EXPECT_EQ(run.messages, Messages("Error:\n\tFailed to get data for 'x'\n"));
  EXPECT_EQ(ReadFileBytes(Path("out.nsh")), "script\r\n");  // closed, with what was written
}

TEST_F(DriverFileTest, OptionUnWritesTheUninstallFileBesideTheScript) {
  const std::string uninstall = Path("u.nsh");
  const std::string kept = "REGEDIT4\r\n";
  const std::string undo_k =
      Framed("DeleteRegValue HKCU \"K\" \"n\"\nDeleteRegKey /ifempty HKCU \"K\"\n");
  const std::string deletion_warning =
      "Warning:\n\t1 deletion in the script has no counterpart in the uninstall file\n";
  dir.Write("existing.nsh", kept);
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    int code;
    std::string messages;
    std::string uninstall_file;  // "-" : no file made
  } cases[] = {
      {"a file of its own", {source, "-un", uninstall}, 0, deletion_warning, undo_k},
      {"with the script in a file",
       {source, "-o", Path("s.nsh"), "-un", uninstall},
       0,
       deletion_warning,
       undo_k},
      {"the top key of a live conversion goes too",
       {"HKCU\\Top", "-r", "-un", uninstall},
       0,
       deletion_warning,
       Framed("DeleteRegValue HKCU \"K\" \"n\"\nDeleteRegKey /ifempty HKCU \"Top\"\n"
              "DeleteRegKey /ifempty HKCU \"K\"\n")},
      {"given twice: the first counts",
       {source, "-un", uninstall, "-un", Path("other.nsh")},
       0,
       "Warning:\n\tUninstall file is specified twice\n" + deletion_warning,
       undo_k},
      {"without a path", {source, "-un"}, 3, "Error:\n\tUninstall file expected\n", "-"},
      {"naming the source",
       {source, "-un", source},
       7,
       "Error:\n\tUninstall file is the input or output file\n",
       "-"},
      {"naming an existing script file",
       {source, "-o", Path("existing.nsh"), "-un", Path("./existing.nsh")},
       7,
       "Error:\n\tUninstall file is the input or output file\n",
       "-"},
      {"naming a new script file",
       {source, "-o", Path("new.nsh"), "-un", Path("new.nsh")},
       7,
       "Error:\n\tUninstall file is the input or output file\n",
       "-"},
      {"in a missing folder",
       {source, "-un", Path("missing/u.nsh")},
       6,
       "Error:\n\tCan't create uninstall file\n",
       "-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(uninstall);
    FakeConverters converters;
    converters.write_lines = true;
    const RunResult run = RunWith(c.arguments, converters);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.messages, Messages(c.messages));
    EXPECT_EQ(converters.calls.size(), c.code == 0 ? 2u : 0u);
    if (c.uninstall_file == "-") {
      EXPECT_FALSE(std::filesystem::exists(uninstall));
    } else {
      EXPECT_EQ(ReadFileBytes(uninstall), c.uninstall_file);
    }
    EXPECT_EQ(ReadFileBytes(source), kept);
    EXPECT_EQ(ReadFileBytes(Path("existing.nsh")), kept);
  }
}

TEST_F(DriverFileTest, AnUninstallFileStaysEmptyWhenNoScriptWasWritten) {
  FakeConverters converters;
  converters.status = 1;
  const RunResult run = RunWith({source, "-un", Path("u.nsh")}, converters);
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(ReadFileBytes(Path("u.nsh")), "");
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
