// The machine's file system: output files written beside their targets and
// committed together, their temporary files' permissions, the symbolic
// links they follow, and input files that shrink while they are read or are
// no regular files, and the names of files in folders the code page cannot
// spell.
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "base/conversion_error.h"
#include "platform/command_line.h"
#include "platform/link_rule.h"
#include "script/text_stream.h"
#include "test_support.h"

namespace kalvoren {
namespace {

using testing::ReadFileBytes;
using testing::SystemFiles;
using testing::TempDir;

// The names in a folder, to see that no temporary file is left behind.
std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::unique_ptr<OutputFile> Create(const std::filesystem::path& path) {
  Opened<OutputFile> opened = SystemFiles().CreateOutputFile(path.string());
  EXPECT_NE(opened.file, nullptr) << opened.reason;
  return std::move(opened.file);
}

TEST(OutputFileTest, ACommittedFileReplacesTheTargetWithCrlfLineEnds) {
  TempDir dir;
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing);
    const std::filesystem::path path = dir.path() / "out.nsh";
    if (existing) (void)dir.Write("out.nsh", "old content that is longer");
    std::unique_ptr<OutputFile> file = Create(path);
    ASSERT_NE(file, nullptr);
    {
      ScriptStream stream(std::make_unique<BorrowedSink>(file->Sink()));
      stream.Write("one\ntwo\n");
      EXPECT_TRUE(stream.Flush());
    }
    if (existing) {
      EXPECT_EQ(ReadFileBytes(path), "old content that is longer");
    }
    EXPECT_EQ(CommitOutputs({file.get()}), -1);
    file.reset();
    EXPECT_EQ(ReadFileBytes(path), "one\r\ntwo\r\n");
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"out.nsh"});
  }
}

// An argument file's line names a file in a folder whose name the code page
// lacks: the name it is given in opens that file, and an output made there
// lands in that folder.
TEST(NarrowArgumentTest, ReachesFilesInAFolderTheCodePageCannotSpell) {
  TempDir dir;
  const std::filesystem::path folder = dir.path() / std::filesystem::path(u8"Данные Тест");
  std::filesystem::create_directory(folder);
  const std::u8string utf8_folder = folder.u8string();
  const std::string folder_text(utf8_folder.begin(), utf8_folder.end());
  std::ofstream(folder / "app data.reg", std::ios::binary) << "REGEDIT4\r\n";

  const std::string source = NarrowArgument(folder_text + "/app data.reg");
  EXPECT_TRUE(SystemFiles().IsExistingFile(source)) << source;
  Opened<InputFile> opened = SystemFiles().OpenInputFile(source);
  ASSERT_NE(opened.file, nullptr) << opened.reason;
  char buffer[16];
  EXPECT_EQ(std::string(buffer, opened.file->Read(buffer, sizeof buffer)), "REGEDIT4\r\n");

  std::unique_ptr<OutputFile> output = Create(NarrowArgument(folder_text + "/out.nsh"));
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(CommitOutputs({output.get()}), -1);
  output.reset();
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "out.nsh"));
}

TEST(OutputFileTest, AnUncommittedFileLeavesTheTargetAndNoTemporaryFile) {
  TempDir dir;
  const std::string path = dir.Write("out.nsh", "old");
  {
    std::unique_ptr<OutputFile> file = Create(path);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->Sink().Write("new"));
  }
  EXPECT_EQ(ReadFileBytes(path), "old");
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"out.nsh"});
}

TEST(OutputFileTest, AnOutputFileInAMissingFolderCannotBeCreated) {
  TempDir dir;
  const Opened<OutputFile> opened =
      SystemFiles().CreateOutputFile((dir.path() / "missing" / "out.nsh").string());
  EXPECT_EQ(opened.file, nullptr);
  EXPECT_FALSE(opened.reason.empty());
}

// Two outputs take their targets' places together: when the second cannot
// (a folder took its name meanwhile), the first goes back to its old bytes,
// or away where it was new, and no temporary file is left.
TEST(OutputFileTest, OutputsAreCommittedTogetherOrNotAtAll) {
  for (const bool first_existed : {true, false}) {
    SCOPED_TRACE(first_existed ? "the first target existed" : "the first target is new");
    TempDir dir;
    if (first_existed) (void)dir.Write("script.nsh", "old script");
    std::unique_ptr<OutputFile> script = Create(dir.path() / "script.nsh");
    std::unique_ptr<OutputFile> uninstall = Create(dir.path() / "un.nsh");
    ASSERT_NE(script, nullptr);
    ASSERT_NE(uninstall, nullptr);
    EXPECT_TRUE(script->Sink().Write("new script"));
    EXPECT_TRUE(uninstall->Sink().Write("new uninstall"));
    std::filesystem::create_directory(dir.path() / "un.nsh");
    (void)dir.Write("un.nsh/keep", "x");
    EXPECT_EQ(CommitOutputs({script.get(), uninstall.get()}), 1);
    EXPECT_FALSE(uninstall->Failure().empty());
    script.reset();
    uninstall.reset();
    std::vector<std::string> expected{"un.nsh"};
    if (first_existed) {
      expected.insert(expected.begin(), "script.nsh");
      EXPECT_EQ(ReadFileBytes(dir.path() / "script.nsh"), "old script");
    }
    EXPECT_EQ(NamesIn(dir.path()), expected);
    EXPECT_EQ(ReadFileBytes(dir.path() / "un.nsh" / "keep"), "x");
  }
}

// While it is written, the temporary file is the user's alone; committed,
// it has the permissions of the file it replaces, or of a new file.
TEST(OutputFileTest, TheTemporaryFileIsReadableByTheUserAlone) {
  TempDir dir;
  const std::filesystem::path target = dir.path() / "out.nsh";
  (void)dir.Write("out.nsh", "old");
#ifndef _WIN32
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
#endif
  std::unique_ptr<OutputFile> file = Create(target);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->Sink().Write("new"));
  std::vector<std::string> names = NamesIn(dir.path());
  ASSERT_EQ(names.size(), 2u);
  const std::filesystem::path temporary = dir.path() / names[1];
  EXPECT_TRUE(names[1].starts_with("out.nsh.tmp")) << names[1];
#ifdef _WIN32
  // No other handle may read it meanwhile.
  HANDLE other = CreateFileA(temporary.string().c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(other, INVALID_HANDLE_VALUE);
  if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
  EXPECT_EQ(CommitOutputs({file.get()}), -1);
  EXPECT_EQ(ReadFileBytes(target), "new");
#else
  struct stat info {};
  ASSERT_EQ(::stat(temporary.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(CommitOutputs({file.get()}), -1);
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  const mode_t mask = ::umask(027);
  std::unique_ptr<OutputFile> fresh = Create(dir.path() / "fresh.nsh");
  (void)::umask(mask);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(CommitOutputs({fresh.get()}), -1);
  ASSERT_EQ(::stat((dir.path() / "fresh.nsh").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
#endif
}

// The kernel's protected-symlinks rule: only a link in a sticky folder that
// everyone may write is judged by its owner.
TEST(LinkRuleTest, ALinkInASharedStickyFolderIsFollowedOnlyForItsOwnerOrTheFolders) {
  constexpr std::uint32_t kUser = 1000, kOther = 1001, kRoot = 0;
  const struct {
    const char* what;
    LinkPlace place;
    bool followed;
  } cases[] = {
      {"another's link in /tmp", {kOther, kRoot, 041777, kUser}, false},
      {"the user's own link in /tmp", {kUser, kRoot, 041777, kUser}, true},
      {"the folder owner's link in /tmp", {kRoot, kRoot, 041777, kUser}, true},
      {"another's link in a sticky folder only its group may write",
       {kOther, kRoot, 041775, kUser},
       true},
      {"another's link in a folder all may write, not sticky",
       {kOther, kRoot, 040777, kUser},
       true},
      {"another's link in the user's own folder", {kOther, kUser, 040755, kUser}, true},
      {"root follows no planted link either", {kOther, kUser, 041777, kRoot}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MayFollowLink(c.place), c.followed);
  }
}

// A link that another user planted in a shared sticky folder is refused,
// named in the reason, and the file it leads to keeps its bytes; the user's
// own link there is followed, and stays a link. Another owner can only be
// made by root (as CI runs).
TEST(OutputFileTest, APlantedLinkInASharedFolderIsRefused) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows programs replace a link itself; the rule is POSIX's";
#else
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link another owner";
  TempDir dir;
  const std::filesystem::path shared = dir.path() / "shared";
  std::filesystem::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const std::string victim = dir.Write("victim", "secret");
  ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
  const std::filesystem::path link = shared / "out.nsh";
  std::filesystem::create_symlink(victim, link);
  constexpr uid_t kNobody = 65534;
  ASSERT_EQ(::lchown(link.c_str(), kNobody, kNobody), 0);

  const Opened<OutputFile> refused = SystemFiles().CreateOutputFile(link.string());
  EXPECT_EQ(refused.file, nullptr);
  EXPECT_NE(refused.reason.find("symbolic link"), std::string::npos) << refused.reason;
  EXPECT_EQ(ReadFileBytes(victim), "secret");
  EXPECT_EQ(NamesIn(shared), std::vector<std::string>{"out.nsh"});

  ASSERT_EQ(::lchown(link.c_str(), 0, 0), 0);
  std::unique_ptr<OutputFile> own = Create(link);
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(own->Sink().Write("new"));
  EXPECT_EQ(CommitOutputs({own.get()}), -1);
  EXPECT_EQ(ReadFileBytes(victim), "new");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
#endif
}

// A file that ends before the size it had when it was opened was cut while
// it was read: the read that meets its end says so, naming the file.
TEST(InputFileTest, AFileThatShrinksWhileItIsReadFailsTheRead) {
  TempDir dir;
  const std::string path = dir.Write("app.reg", std::string(1000, 'x'));
  const Opened<InputFile> opened = SystemFiles().OpenInputFile(path);
  ASSERT_NE(opened.file, nullptr) << opened.reason;
  char buffer[100];
  EXPECT_EQ(opened.file->Read(buffer, sizeof buffer), 100u);
  std::filesystem::resize_file(path, 300);
  EXPECT_EQ(opened.file->Read(buffer, sizeof buffer), 100u);
  EXPECT_EQ(opened.file->Read(buffer, sizeof buffer), 100u);
  try {
    (void)opened.file->Read(buffer, sizeof buffer);
    ADD_FAILURE() << "the end of the shrunk file passed as its end";
  } catch (const InputError& failure) {
    EXPECT_EQ(failure.File(), path);
    EXPECT_EQ(failure.Reason(), "the file shrank while it was read (300 of its 1000 bytes came)");
  }

  // A file read to its end as it was opened ends without a word.
  const std::string whole = dir.Write("whole.reg", "abc");
  const Opened<InputFile> complete = SystemFiles().OpenInputFile(whole);
  ASSERT_NE(complete.file, nullptr);
  EXPECT_EQ(complete.file->Read(buffer, sizeof buffer), 3u);
  EXPECT_EQ(complete.file->Read(buffer, sizeof buffer), 0u);
}

// A regular file is read at offsets too, without moving where Read reads;
// an offset the shrunk file no longer reaches fails as the read at its end.
TEST(InputFileTest, ARegularFileIsReadAtOffsetsAndAShrunkOneFails) {
  TempDir dir;
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>('a' + i % 26);
  const std::string path = dir.Write("app.reg", bytes);
  const Opened<InputFile> opened = SystemFiles().OpenInputFile(path);
  ASSERT_NE(opened.file, nullptr) << opened.reason;
  ASSERT_TRUE(opened.file->ReadsAt());
  char buffer[10];
  ASSERT_EQ(opened.file->ReadAt(500, buffer, sizeof buffer), 10u);
  EXPECT_EQ(std::string(buffer, 10), bytes.substr(500, 10));
  ASSERT_EQ(opened.file->Read(buffer, 3), 3u);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  EXPECT_EQ(opened.file->ReadAt(995, buffer, sizeof buffer), 5u);
  EXPECT_EQ(opened.file->ReadAt(1000, buffer, sizeof buffer), 0u);
  std::filesystem::resize_file(path, 300);
  try {
    (void)opened.file->ReadAt(400, buffer, sizeof buffer);
    ADD_FAILURE() << "an offset past the shrunk file's end passed as its end";
  } catch (const InputError& failure) {
    EXPECT_EQ(failure.Reason(), "the file shrank while it was read (400 of its 1000 bytes came)");
  }
}

TEST(InputFileTest, OnlyRegularFilesAreOpenedWhenAskedForAndFailuresHaveReasons) {
  TempDir dir;
  const std::string regular = dir.Write("system.reg", "WINE REGISTRY Version 2\n");
  EXPECT_NE(SystemFiles().OpenInputFile(regular, InputKind::RegularFile).file, nullptr);
  const Opened<InputFile> missing =
      SystemFiles().OpenInputFile((dir.path() / "missing.reg").string());
  EXPECT_EQ(missing.file, nullptr);
  EXPECT_FALSE(missing.reason.empty());
#ifndef _WIN32
  // Neither waits for a writer nor reads without end.
  const std::string fifo = (dir.path() / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& special : {fifo, std::string("/dev/zero"), dir.path().string()}) {
    SCOPED_TRACE(special);
    const Opened<InputFile> refused = SystemFiles().OpenInputFile(special, InputKind::RegularFile);
    EXPECT_EQ(refused.file, nullptr);
    EXPECT_TRUE(refused.reason.starts_with("it is a")) << refused.reason;
  }
#endif
}

}  // namespace
}  // namespace kalvoren
