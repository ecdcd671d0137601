#include "driver/argument_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_host.h"
#include "test_support.h"

namespace kalvoren {
namespace {

using Strings = std::vector<std::string>;

RunArguments Expanded(const Strings& command_line, testing::FakeFileSystem& files,
                      const Strings& utf8 = {}) {
  RunArguments out;
  const std::optional<std::string> failure = ExpandArgumentFiles(command_line, utf8, files, out);
  EXPECT_EQ(failure, std::nullopt);
  return out;
}

TEST(ArgumentFilesTest, EachLineOfTheFileIsOneArgumentAsItStands) {
  const struct {
    const char* what;
    std::string file;
    Strings expected;
  } cases[] = {
      {"line feeds", "HKCU\\Software\\App\n-r\n", {"HKCU\\Software\\App", "-r"}},
      {"no line end at the end", "a.reg\n-s", {"a.reg", "-s"}},
      {"CR LF ends a line", "a.reg\r\n-s\r\n", {"a.reg", "-s"}},
      {"a byte order mark is passed over",
       "\xEF\xBB\xBF"
       "a.reg\n",
       {"a.reg"}},
      {"blanks and backslashes are kept",
       "  C:\\Program Files\\a b.reg \n\t-r\n",
       {"  C:\\Program Files\\a b.reg ", "\t-r"}},
      {"quotes are characters like any other", "\"a.reg\"\n", {"\"a.reg\""}},
      {"empty lines give no argument", "\n\na.reg\r\n\r\n\n-r\n\n", {"a.reg", "-r"}},
      {"a carriage return elsewhere is kept", "a\rb\n-r\r", {"a\rb", "-r\r"}},
      {"a line with @ is no file again", "@other\n@\n", {"@other", "@"}},
      {"an empty file gives nothing", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::FakeFileSystem files;
    files.files["/work/args.txt"] = c.file;
    EXPECT_EQ(Expanded({"@args.txt"}, files).utf8, c.expected);
  }
}

TEST(ArgumentFilesTest, FileArgumentsTakeThePlaceOfTheArgumentThatNamesThem) {
  testing::FakeFileSystem files;
  files.files["/work/one"] = "b\nc\n";
  files.files["/work/sub/two"] = "e\n";
  const RunArguments out = Expanded({"a", "@one", "d", "@/work/sub/two", "@one", "@"}, files);
  const Strings expected{"a", "b", "c", "d", "e", "b", "c", "@"};
  EXPECT_EQ(out.narrow, expected);
  EXPECT_EQ(out.ansi, expected);
  EXPECT_EQ(out.utf8, expected);
}

// A line of the file comes in the code page, in UTF-8, and in the form the
// file system opens names by: the code page on Windows, the bytes on POSIX.
// Bytes that form no UTF-8 character are U+FFFD, "?" in the code page.
TEST(ArgumentFilesTest, ALineComesInEveryTextOfTheRun) {
  testing::FakeFileSystem files;
  files.files["/work/args.txt"] = "HKCU\\Caf\xC3\xA9\nHKCU\\\xD0\xA6\nbad\xFF\n";
  const RunArguments out = Expanded({"@args.txt"}, files);
  EXPECT_EQ(out.utf8, (Strings{"HKCU\\Caf\xC3\xA9", "HKCU\\\xD0\xA6", "bad\xEF\xBF\xBD"}));
  EXPECT_EQ(out.ansi, (Strings{"HKCU\\Caf\xE9", "HKCU\\?", "bad?"}));
#ifdef _WIN32
  EXPECT_EQ(out.narrow, out.ansi);
#else
  EXPECT_EQ(out.narrow, out.utf8);
#endif
}

TEST(ArgumentFilesTest, CommandLineArgumentsKeepTheirBytesAndTheirUtf8Form) {
  testing::FakeFileSystem files;
  files.files["/work/args.txt"] = "-utf8\n";
  const RunArguments with_utf8 =
      Expanded({"HKCU\\Caf\xE9", "@args.txt"}, files, {"HKCU\\Caf\xC3\xA9", "@args.txt"});
  EXPECT_EQ(with_utf8.narrow, (Strings{"HKCU\\Caf\xE9", "-utf8"}));
  EXPECT_EQ(with_utf8.ansi, (Strings{"HKCU\\Caf\xE9", "-utf8"}));
  EXPECT_EQ(with_utf8.utf8, (Strings{"HKCU\\Caf\xC3\xA9", "-utf8"}));
  // Without a UTF-8 command line, the bytes stand for it.
  const RunArguments without = Expanded({"HKCU\\Caf\xE9", "@args.txt"}, files);
  EXPECT_EQ(without.utf8, (Strings{"HKCU\\Caf\xE9", "-utf8"}));
}

// The command line's narrow form of a name the code page cannot spell has
// lost letters; the file is opened by the name the wide form gives.
TEST(ArgumentFilesTest, AnArgumentFileInAFolderTheCodePageCannotSpellIsRead) {
  testing::TempDir dir;
  const std::filesystem::path folder = dir.path() / std::filesystem::path(u8"Данные Тест");
  std::filesystem::create_directory(folder);
  std::ofstream(folder / "args", std::ios::binary) << "app.reg\n-r\n";
  const std::u8string utf8_name = (folder / "args").u8string();
  const std::string name(utf8_name.begin(), utf8_name.end());
  // As Windows narrows the command line: "?" for each letter lost.
  std::string narrow = "@";
  narrow.append(name.size(), '?');
  std::string from_wide = "@";
  from_wide += name;
  RunArguments out;
  EXPECT_EQ(ExpandArgumentFiles({narrow}, {from_wide}, testing::SystemFiles(), out), std::nullopt);
  EXPECT_EQ(out.utf8, (Strings{"app.reg", "-r"}));
}

TEST(ArgumentFilesTest, AFileThatCannotBeReadOrHoldsANulByteEndsTheRun) {
  const struct {
    const char* argument;
    std::optional<std::size_t> read_fails_after;
    const char* message;
  } cases[] = {
      {"@missing.txt", std::nullopt,
       "Can't read argument file missing.txt: No such file or directory"},
      {"@args.txt", 2, "Can't read argument file args.txt: Input/output error"},
      // A UTF-16 file, say: no UTF-8 text holds one.
      {"@nul.txt", std::nullopt, "Argument file nul.txt holds a NUL byte: it is no UTF-8 text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    testing::FakeFileSystem files;
    files.files["/work/args.txt"] = "a.reg\n-r\n";
    files.files["/work/nul.txt"] = std::string(
        "\xFF\xFE"
        "a\0.\0",
        6);
    files.read_fails_after = c.read_fails_after;
    RunArguments out;
    EXPECT_EQ(ExpandArgumentFiles({"x.reg", c.argument}, {}, files, out),
              std::optional<std::string>(c.message));
  }
}

}  // namespace
}  // namespace kalvoren
