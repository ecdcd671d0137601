#include "driver/argument_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "support/fake_host.h"
#include "test_support.h"

namespace kalvoren {
namespace {

using Strings = std::vector<std::string>;

RunArguments Expanded(const Strings& command_line, testing::FakeFileSystem& files,
                      const Strings& utf8 = {}) {
  RunArguments out;
  const std::optional<ArgumentFailure> failure =
      ExpandArgumentFiles(command_line, utf8, files, out);
  EXPECT_FALSE(failure) << failure->message;
  return out;
}

// The failure of expanding `command_line` with the files `files` holds, as
// "file: message" or "text: message".
std::string Failure(const Strings& command_line, testing::FakeFileSystem& files,
                    const Strings& utf8 = {}) {
  RunArguments out;
  const std::optional<ArgumentFailure> failure =
      ExpandArgumentFiles(command_line, utf8, files, out);
  if (!failure) return "none";
  return (failure->fault == ArgumentFault::File ? "file: " : "text: ") + failure->message;
}

// The byte order mark is a literal of its own because a hex escape takes in every hex digit that
// follows: joined to "a.reg", its last escape would swallow the "a".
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
    // Only the UTF-8 list is compared, since these cases are about splitting lines; the other
    // lists have their tests below.
    EXPECT_EQ(Expanded({"@args.txt"}, files).utf8, c.expected);
  }
}

TEST(ArgumentFilesTest, FileArgumentsTakeThePlaceOfTheArgumentThatNamesThem) {
  testing::FakeFileSystem files;
  files.files["/work/one"] = "b\nc\n";
  files.files["/work/sub/two"] = "e\n";
  // Naming @one twice inserts its lines twice, an absolute path is opened as given, and a lone @
  // names no file and stays an argument.
  const RunArguments out = Expanded({"a", "@one", "d", "@/work/sub/two", "@one", "@"}, files);
  const Strings expected{"a", "b", "c", "d", "e", "b", "c", "@"};
  EXPECT_EQ(out.narrow, expected);
  EXPECT_EQ(out.ansi, expected);
  EXPECT_EQ(out.utf8, expected);
}

// A line of the file comes in the code page, in UTF-8, and in the form the
// file system opens names by: the code page on Windows, the bytes on POSIX.
TEST(ArgumentFilesTest, ALineComesInEveryTextOfTheRun) {
  testing::FakeFileSystem files;
  files.files["/work/args.txt"] = "HKCU\\Caf\xC3\xA9\nHKCU\\\xD0\xA6\n";
  const RunArguments out = Expanded({"@args.txt"}, files);
  EXPECT_EQ(out.utf8, (Strings{"HKCU\\Caf\xC3\xA9", "HKCU\\\xD0\xA6"}));
  EXPECT_EQ(out.ansi, (Strings{"HKCU\\Caf\xE9", "HKCU\\?"}));
#ifdef _WIN32
  EXPECT_EQ(out.narrow, out.ansi);
#else
  EXPECT_EQ(out.narrow, out.utf8);
#endif
}

// A typed argument is text as a file's line is: its code-page form comes
// from its UTF-8 form (the wide command line's, when there is one), and it
// keeps its own bytes for the file system.
TEST(ArgumentFilesTest, CommandLineArgumentsComeInEveryTextOfTheRunAsFileLinesDo) {
  testing::FakeFileSystem files;
  files.files["/work/args.txt"] = "-utf8\n";
  // As on Windows: code-page bytes, and the wide command line's UTF-8.
  const RunArguments with_utf8 = Expanded({"HKCU\\Caf\xE9", "C:\\a?", "@args.txt"}, files,
                                          {"HKCU\\Caf\xC3\xA9", "C:\\a\xD0\xA6", "@args.txt"});
  EXPECT_EQ(with_utf8.narrow, (Strings{"HKCU\\Caf\xE9", "C:\\a?", "-utf8"}));
  EXPECT_EQ(with_utf8.ansi, (Strings{"HKCU\\Caf\xE9", "C:\\a?", "-utf8"}));
  EXPECT_EQ(with_utf8.utf8, (Strings{"HKCU\\Caf\xC3\xA9", "C:\\a\xD0\xA6", "-utf8"}));
  // As on POSIX: the bytes typed are the UTF-8 form.
  const RunArguments typed = Expanded({"HKCU\\Caf\xC3\xA9", "@args.txt"}, files);
  EXPECT_EQ(typed.narrow, (Strings{"HKCU\\Caf\xC3\xA9", "-utf8"}));
  EXPECT_EQ(typed.ansi, (Strings{"HKCU\\Caf\xE9", "-utf8"}));
  EXPECT_EQ(typed.utf8, (Strings{"HKCU\\Caf\xC3\xA9", "-utf8"}));
  // A wide argument keeps every character in its UTF-8 form.
  EXPECT_EQ(WideArgumentAsUtf8(u"\xD83D\xDE00\x0426\xE9"), "\xF0\x9F\x98\x80\xD0\xA6\xC3\xA9");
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

TEST(ArgumentFilesTest, AFileThatCannotBeReadIsTooLargeOrHoldsANulByteEndsTheRun) {
  const std::string most(kMostArgumentFileBytes - 3, 'a');
  const struct {
    Strings command_line;
    std::optional<std::size_t> read_fails_after;
    const char* failure;
  } cases[] = {
      {{"@missing.txt"},
       std::nullopt,
       "file: Can't read argument file missing.txt: No such file or directory"},
      {{"@args.txt"}, 2, "file: Can't read argument file args.txt: Input/output error"},
      // A UTF-16 file, say: no UTF-8 text holds one.
      {{"@nul.txt"},
       std::nullopt,
       "file: Argument file nul.txt holds a NUL byte: it is no UTF-8 text"},
      {{"@big.txt"},
       std::nullopt,
       "file: Argument file big.txt is too large: the argument files of a run may hold 1 MiB in "
       "all"},
      // The bound is for the run: the file that goes past it is refused.
      {{"@most.txt", "@args.txt"},
       std::nullopt,
       "file: Argument file args.txt is too large: the argument files of a run may hold 1 MiB in "
       "all"},
      {{"@most.txt", "@three.txt"}, std::nullopt, "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command_line.back());
    testing::FakeFileSystem files;
    files.files["/work/args.txt"] = "a.reg\n-r\n";
    files.files["/work/nul.txt"] = std::string(
        "\xFF\xFE"
        "a\0.\0",
        6);
    files.files["/work/big.txt"] = std::string(kMostArgumentFileBytes + 1, 'a');
    files.files["/work/most.txt"] = most;
    files.files["/work/three.txt"] = "-r\n";
    files.read_fails_after = c.read_fails_after;
    EXPECT_EQ(Failure(c.command_line, files), c.failure);
  }
}

// A byte sequence that is no UTF-8 would name another file or key than the
// one meant: it is refused, naming the argument or the file and line, with
// each byte outside printable ASCII shown in hexadecimal.
TEST(ArgumentFilesTest, AnArgumentThatIsNoUtf8TextIsRefused) {
  const struct {
    Strings command_line;
    Strings utf8;
    const char* failure;
  } cases[] = {
      {{"a.reg", "-o", "bad\xFF.nsh"}, {}, "text: Argument 3 is no UTF-8 text: \"bad\\xFF.nsh\""},
      {{"HKCU\\Caf\xE9"}, {}, "text: Argument 1 is no UTF-8 text: \"HKCU\\Caf\\xE9\""},
      // A sequence cut short, and an overlong form of "/".
      {{"a\xC3", "x"}, {}, "text: Argument 1 is no UTF-8 text: \"a\\xC3\""},
      {{"\xC0\xAF"}, {}, "text: Argument 1 is no UTF-8 text: \"\\xC0\\xAF\""},
      // Lines count from 1 after the byte order mark, empty ones included.
      {{"a.reg", "@bad.txt"},
       {},
       "text: Line 3 of argument file bad.txt is no UTF-8 text: \"bad\\xFF.nsh\""},
      // The form checked is the UTF-8 one: the wide command line's, on Windows,
      // where a surrogate without its partner is no text either.
      {{"Caf\xE9"}, {"Caf\xC3\xA9"}, "none"},
      {{"a?b"},
       {WideArgumentAsUtf8(u"a\xD800"
                           u"b")},
       "text: Argument 1 is no UTF-8 text: \"a\\xED\\xA0\\x80b\""},
      {{"??"},
       {WideArgumentAsUtf8(u"\xDC00\xD800")},
       "text: Argument 1 is no UTF-8 text: \"\\xED\\xB0\\x80\\xED\\xA0\\x80\""},
      {{"?"}, {WideArgumentAsUtf8(u"\xD83D\xDE00\x0426")}, "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command_line.back());
    testing::FakeFileSystem files;
    files.files["/work/bad.txt"] =
        "\xEF\xBB\xBF"
        "-o\r\n\r\nbad\xFF.nsh\r\n";
    EXPECT_EQ(Failure(c.command_line, files, c.utf8), c.failure);
  }
}

}  // namespace
}  // namespace kalvoren
