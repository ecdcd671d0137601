// A REG file converted in pieces on several threads writes, byte for byte,
// what one reading of the whole file writes: script, messages, uninstall
// record and failure. Pieces are made as small as the cut rule allows, so
// that small files are cut at every place they can be cut.
#include "regfile/pieces/piece_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "base/conversion_error.h"
#include "regfile/pieces/piece_cuts.h"
#include "regfile/reg_file_converter.h"
#include "script/uninstall_record.h"
#include "test_support.h"

namespace kalvoren {
namespace {

using testing::CapturedStreams;

constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();
constexpr std::size_t kNone = std::string_view::npos;

// The text as UTF-16LE units, "\x80" to "\xff" standing for U+0080 to U+00FF.
std::string Widened(std::string_view text) {
  std::string bytes;
  for (char c : text) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

TEST(PieceCutsTest, CutsOnlyBeforeKeyLinesThatNothingBeforeCanTake) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t cut;
  };
  const std::string key = "[HKEY_CURRENT_USER\\B]\r\n";
  const std::vector<Case> cases = {
      {"after a value", "[A]\r\n\"a\"=\"b\"\r\n\r\n" + key, 16},
      {"the last of several", "[A]\r\n[C]\r\n" + key, 10},
      {"after a lone CR and a lone LF", "[A]\r[C]\n" + key, 8},
      {"after a hex list that ends", "[A]\r\n\"h\"=hex:01,02\r\n" + key, 20},
      {"after a path with backslashes", "[A]\r\n@=\"C:\\\\x\\\\\"\r\n" + key, 18},
      {"not after a list that goes on", "[A]\r\n\"h\"=hex:01,\\\r\n" + key, kNone},
      {"not after a list that goes on past blanks and a comment",
       "[A]\r\n\"h\"=hex:01,\\  ; more\r\n" + key, kNone},
      {"not across comment and blank lines in a list",
       "[A]\r\n\"h\"=hex:01,\\\r\n; note\r\n\r\n  \r\n" + key, kNone},
      {"across comment lines after a value", "[A]\r\n\"a\"=dword:1\r\n; note\r\n" + key, 26},
      {"not before a blank after the bracket", "[A]\r\n[ HKEY_CURRENT_USER\\B]\r\n", kNone},
      {"not before a key line without its bracket", "[A]\r\n[HKEY_CURRENT_USER\\B\r\n", kNone},
      {"not before a key line that has not ended", "[A]\r\n[HKEY_CURRENT_USER\\B]", kNone},
      {"not at the start", key, kNone},
      {"not before an indented key line", "[A]\r\n  " + key, kNone},
      {"a refused key line is a key line", "[A]\r\n[HKCU\\B]\r\n", 5},
      {"not where the line before lies beyond the look back",
       "[A]\r\n\"a\"=\"b\"\r\n" + std::string(5000, '\n') + key, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LastPieceStart(c.text, RegFileMode::Ansi), c.cut);
    EXPECT_EQ(LastPieceStart(Widened(c.text), RegFileMode::Utf16),
              c.cut == kNone ? kNone : 2 * c.cut);
  }
  // Only places at `from` or after count.
  EXPECT_EQ(LastPieceStart("[A]\r\n[C]\r\n" + key, RegFileMode::Ansi, 11), kNone);
}

// How the pieces' bytes are read: front to back by the reading thread, or
// at offsets by the workers (a regular file).
enum class Access { FrontToBack, AtOffsets };

// A file held in memory, read a few bytes at a time; the bytes up to
// `fail_at` come, and a read there fails, as a read of a file that shrank
// does.
class MemoryFile : public InputFile {
 public:
  MemoryFile(std::string bytes, std::size_t fail_at, Access access)
      : bytes_(std::move(bytes)), fail_at_(fail_at), access_(access) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t count = ReadAt(at_, buffer, size);
    at_ += count;
    return count;
  }
  bool ReadsAt() const override { return access_ == Access::AtOffsets; }
  std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override {
    const auto at = static_cast<std::size_t>(std::min<std::uint64_t>(offset, bytes_.size()));
    if (at >= fail_at_) throw InputError("f.reg", "it shrank");
    const std::size_t count =
        std::min({size, std::size_t{1000}, bytes_.size() - at, fail_at_ - at});
    std::memcpy(buffer, bytes_.data() + at, count);
    return count;
  }

 private:
  std::string bytes_;
  std::size_t fail_at_;
  Access access_;
  std::size_t at_ = 0;
};

struct Outcome {
  int status = -1;
  std::string failure;
  std::string script;
  std::string messages;
  std::string uninstall;
};

struct Options {
  TextEncoding text = TextEncoding::Ansi;
  bool uninstall = false;
  PluginUse plugin = PluginUse::Used;
  RegistryView view = RegistryView::Default;
  ShellContext context = ShellContext::Off;
  bool copy_warnings = false;  // -w
};

Outcome Convert(const std::string& bytes, const Options& options, std::size_t threads,
                RunContext::PieceSizes sizes = {}, std::size_t fail_at = kNever,
                Access access = Access::FrontToBack) {
  CapturedStreams streams;
  RunContext run{streams.messages, {}, options.view, options.context};
  run.text.text = options.text;
  run.plugin = options.plugin;
  streams.script.SetRegistryView(options.view);
  run.threads = threads;
  run.piece_sizes = sizes;
  UninstallRecord record;
  if (options.uninstall) streams.script.SetRecorder(&record);
  MemoryFile file(bytes, fail_at, access);
  std::optional<WarningCopy> copy;
  if (options.copy_warnings) copy.emplace(streams.messages, streams.script, options.text, "f.reg");
  Outcome outcome;
  try {
    outcome.status = static_cast<int>(ConvertRegInput(run, streams.script, file, "f.reg"));
  } catch (const ConversionError& failure) {
    outcome.failure = failure.what();
  }
  outcome.script = streams.Script();
  outcome.messages = streams.Messages();
  if (options.uninstall) {
    CapturedStreams uninstall;
    uninstall.script.SetRegistryView(options.view);
    record.WriteUninstall(uninstall.script);
    outcome.uninstall = uninstall.Script();
  }
  return outcome;
}

void ExpectSame(const Outcome& pieces, const Outcome& whole) {
  EXPECT_EQ(pieces.status, whole.status);
  EXPECT_EQ(pieces.failure, whole.failure);
  EXPECT_EQ(pieces.script, whole.script);
  EXPECT_EQ(pieces.messages, whole.messages);
  EXPECT_EQ(pieces.uninstall, whole.uninstall);
}

// Pieces cut at every place (a byte at a time), with the rest streamed
// early or late, and pieces of a few hundred bytes.
const std::vector<RunContext::PieceSizes> kSizes = {{1, 1 << 20}, {1, 64}, {200, 4096}};

void ExpectPiecesWriteTheWhole(const std::string& bytes, std::size_t fail_at = kNever) {
  for (const TextEncoding text : {TextEncoding::Ansi, TextEncoding::Utf8}) {
    for (const bool uninstall : {false, true}) {
      SCOPED_TRACE(::testing::Message() << (text == TextEncoding::Utf8 ? "UTF-8" : "ANSI")
                                        << (uninstall ? ", uninstall" : ""));
      const Options options{text, uninstall};
      const Outcome whole = Convert(bytes, options, 1, {}, fail_at);
      for (const Access access : {Access::FrontToBack, Access::AtOffsets}) {
        for (const RunContext::PieceSizes& sizes : kSizes) {
          SCOPED_TRACE(::testing::Message() << "pieces " << sizes.piece << ", " << sizes.longest
                                            << (access == Access::AtOffsets ? ", at offsets" : ""));
          ExpectSame(Convert(bytes, options, 3, sizes, fail_at, access), whole);
        }
      }
    }
  }
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(PieceConversionTest, EveryExampleAndFixtureConvertsInPiecesAsWhole) {
  std::vector<std::filesystem::path> files;
  for (const char* folder : {KALVOREN_EXAMPLES, KALVOREN_TEST_DATA}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (entry.path().extension() == ".reg") files.push_back(entry.path());
    }
  }
  ASSERT_GT(files.size(), 40u);
  for (const std::filesystem::path& path : files) {
    SCOPED_TRACE(path.string());
    const std::string bytes = ReadFile(path);
    ExpectPiecesWriteTheWhole(bytes);
    // An 8-bit file once more as UTF-16 and as UTF-8 files, for the cuts of
    // those modes.
    if (!bytes.starts_with("\xFF\xFE") && !bytes.starts_with("\xEF\xBB\xBF")) {
      ExpectPiecesWriteTheWhole("\xFF\xFE" + Widened(bytes));
      ExpectPiecesWriteTheWhole("\xEF\xBB\xBF" + bytes);
    }
  }
}

// What a piece's conversion depends on beyond the piece, and the ends of
// the text.
TEST(PieceConversionTest, WhatCrossesPiecesIsWrittenAsOneReadingWritesIt) {
  const std::string header = "REGEDIT4\r\n\r\n";
  std::string macros = header;      // plug-in values in many pieces: the macros once
  std::string long_names = header;  // one long key name, then keys below it
  std::string skipped = header;     // skipped lines of each kind in many pieces
  std::string lost_types = header;  // with -noplugin, values that lose their type
  const std::string part(300, 'n');
  for (int k = 0; k < 12; ++k) {
    const std::string n = std::to_string(k);
    macros += "[HKEY_CURRENT_USER\\K" + n + "]\r\n\"q\"=hex(b):01,02,03,04,05,06,07,08\r\n\r\n";
    long_names += "[HKEY_CURRENT_USER\\" + part + (k == 0 ? "" : "\\S" + n) + "]\r\n@=\"v\"\r\n";
    skipped += "[HKEY_CURRENT_USER\\K" + n + "]\r\nstray " + n + "\r\n\"a\"=bad" + n +
               "\r\n\"h\"=hex:01,\\\r\n\"x\"=\"y\"\r\n\r\n";
    lost_types += "[HKEY_CURRENT_USER\\K" + n + "]\r\n\"t" + n + "\"=hex(b):01,02\r\n";
  }
  const std::string values = header + "[HKEY_CURRENT_USER\\A]\r\n\"a\"=\"1\"\r\n" +
                             "[HKEY_CURRENT_USER\\B]\r\n\"b\"=hex:01,\\\r\n  02\r\n" +
                             "[HKEY_CURRENT_USER\\C]\r\n\"c\"=dword:00000003\r\n";
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"plug-in macros", macros},
      {"long key names", long_names},
      {"skipped lines", skipped},
      {"a NUL ends the text in a later piece",
       values + "[HKEY_CURRENT_USER\\D]\r\n\"d\"=\"4\"\r\n" + std::string(1, '\0') +
           "[HKEY_CURRENT_USER\\E]\r\n\"e\"=\"5\"\r\n"},
      {"a last line without its line end", values + "[HKEY_CURRENT_USER\\D]\r\n\"d\"=\"4"},
      {"a key line taken by a list", values + "\"h\"=hex:01,\\\r\n" + "[HKEY_CURRENT_USER\\D]\r\n"},
      {"a key line with no bracket keeps the key open",
       values + "[HKEY_CURRENT_USER\\D\r\n\"d\"=\"4\"\r\n"},
      {"an empty key at a piece's end", values + "[HKEY_CURRENT_USER\\Empty]\r\n\r\n" + values},
      {"a file of no REG file", "not a REG file\r\n[ nor this\r\n"},
      {"keys before a header", "[HKEY_CURRENT_USER\\A]\r\n\"a\"=\"1\"\r\n" + values},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectPiecesWriteTheWhole(c.bytes);
    ExpectPiecesWriteTheWhole("\xFF\xFE" + Widened(c.bytes));
  }
  {
    SCOPED_TRACE("an odd UTF-16 byte");
    ExpectPiecesWriteTheWhole("\xFF\xFE" + Widened(values) + "x");
  }
  {
    // Roots inside and outside the 64-bit view's frame in turn, plug-in
    // values (the macros and the frame mended in one piece), and paths that
    // the shell context merges, named under both roots pieces apart.
    std::string roots = header;
    for (int k = 0; k < 12; ++k) {
      const std::string n = std::to_string(k);
      roots += "[HKEY_LOCAL_MACHINE\\Software\\A" + n + "]\r\n\"a\"=\"1\"\r\n" +
               "[HKEY_USERS\\.DEFAULT\\B]\r\n\"q\"=hex(b):01,02,03,04,05,06,07,08\r\n" +
               "[HKEY_CURRENT_USER\\Software\\C]\r\n\"q\"=hex(b):01,02,03,04,05,06,07,08\r\n" +
               "[HKEY_CURRENT_USER\\software\\a" + std::to_string(k / 2) + "]\r\n\r\n" +
               "[HKEY_CURRENT_CONFIG\\D]\r\n\"d\"=dword:00000004\r\n" +
               "[HKEY_LOCAL_MACHINE\\Software\\c]\r\n@=\"c\"\r\n" +
               "[-HKEY_USERS\\.DEFAULT\\E]\r\n[HKEY_CLASSES_ROOT\\.e" + n + "]\r\n@=\"e\"\r\n";
    }
    struct ViewCase {
      const char* what;
      RegistryView view;
      ShellContext context;
    };
    for (const ViewCase& c : {ViewCase{"-64", RegistryView::Native64, ShellContext::Off},
                              ViewCase{"-shctx", RegistryView::Default, ShellContext::On},
                              ViewCase{"-64 -shctx", RegistryView::Native64, ShellContext::On}}) {
      for (const bool uninstall : {false, true}) {
        SCOPED_TRACE(::testing::Message() << c.what << (uninstall ? ", uninstall" : ""));
        Options options;
        options.uninstall = uninstall;
        options.view = c.view;
        options.context = c.context;
        const Outcome whole = Convert(roots, options, 1);
        for (const RunContext::PieceSizes& sizes : kSizes)
          ExpectSame(Convert(roots, options, 3, sizes), whole);
      }
    }
  }
  {
    // With -w, warnings given inside pieces (refused keys, long strings)
    // copied where they came, beside the view frame's lines and the
    // plug-in's macros.
    std::string warned = header;
    const std::string long_text(1100, 's');
    for (int k = 0; k < 12; ++k) {
      const std::string n = std::to_string(k);
      warned += "[HKEY_BOGUS\\R" + n + "]\r\n\"r\"=\"1\"\r\n" + "[HKEY_USERS\\.DEFAULT\\L" + n +
                "]\r\n\"l\"=\"" + long_text + "\"\r\n" + "[HKEY_LOCAL_MACHINE\\Software\\Q" + n +
                "]\r\n\"q\"=hex(b):01,02,03,04,05,06,07,08\r\n\"l\"=\"" + long_text + "\"\r\n";
    }
    for (const RegistryView view : {RegistryView::Default, RegistryView::Native64}) {
      SCOPED_TRACE(view == RegistryView::Native64 ? "-w -64" : "-w");
      Options options;
      options.view = view;
      options.copy_warnings = true;
      const Outcome whole = Convert(warned, options, 1);
      ASSERT_NE(whole.script.find("!warning"), std::string::npos);
      for (const RunContext::PieceSizes& sizes : kSizes)
        ExpectSame(Convert(warned, options, 3, sizes), whole);
    }
  }
  {
    SCOPED_TRACE("values that lose their type, the first five named");
    const Options options{TextEncoding::Ansi, false, PluginUse::Off};
    const Outcome whole = Convert(lost_types, options, 1);
    for (const RunContext::PieceSizes& sizes : kSizes)
      ExpectSame(Convert(lost_types, options, 3, sizes), whole);
  }
}

TEST(PieceConversionTest, AReadFailureComesAfterWhatCameBeforeIt) {
  std::string bytes = "REGEDIT4\r\n\r\n";
  for (int k = 0; k < 8; ++k) {
    bytes += "[HKEY_CURRENT_USER\\K" + std::to_string(k) +
             "]\r\n\"a\"=\"1\"\r\n\"h\"=hex:01,\\\r\n 02\r\n";
  }
  for (std::size_t fail_at = 0; fail_at <= bytes.size(); fail_at += 37) {
    SCOPED_TRACE(fail_at);
    ExpectPiecesWriteTheWhole(bytes, fail_at);
  }
}

}  // namespace
}  // namespace kalvoren
