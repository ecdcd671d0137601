// Which names the registry holds equal, through the whole run: the folded
// form of a name, the uninstall file that deletes what the script wrote
// (each key and value once, whatever case the file spelled it in), and the
// diff, which deletes nothing of BEFORE that AFTER holds in another case.
// Every case runs in ANSI, UTF-16 and UTF-8 files, with and without -utf8.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.h"
#include "platform/name_fold.h"
#include "platform/text.h"
#include "support/fake_host.h"
#include "test_support.h"

namespace kalvoren {
namespace {

using testing::Crlf;
using testing::FakeHost;

struct CasePair {
  const char* what;
  const char* first;   // UTF-8
  const char* second;  // UTF-8
  bool one_name;       // the registry holds them equal
};

constexpr CasePair kPairs[] = {
    {"ASCII", "Ab", "aB", true},
    {"Latin-1", "\xC3\x89", "\xC3\xA9", true},                                       // É é
    {"Latin-1 y with diaeresis", "\xC3\xBF", "\xC5\xB8", true},                      // ÿ Ÿ
    {"the code page's s with caron", "\xC5\xA1", "\xC5\xA0", true},                  // š Š
    {"Latin Extended-A", "\xC5\x91", "\xC5\x90", true},                              // ő Ő
    {"Latin Extended-B, stroke", "\xC6\x80", "\xC9\x83", true},                      // ƀ Ƀ
    {"Latin Extended-B, comma below", "\xC8\x99", "\xC8\x98", true},                 // ș Ș
    {"Latin Extended-B, digraph", "\xC7\x86", "\xC7\x84", true},                     // ǆ Ǆ
    {"an upper case of another length", "\xC9\x90", "\xE2\xB1\xAF", true},           // ɐ Ɐ
    {"Latin Extended Additional", "\xE1\xBA\xA1", "\xE1\xBA\xA0", true},             // ạ Ạ
    {"Latin Extended Additional, two marks", "\xE1\xBA\xBF", "\xE1\xBA\xBE", true},  // ế Ế
    {"Greek", "\xCE\xB1", "\xCE\x91", true},                                         // α Α
    {"Greek with tonos", "\xCE\xAC", "\xCE\x86", true},                              // ά Ά
    {"Cyrillic", "\xD0\xB6", "\xD0\x96", true},                                      // ж Ж
    {"Cyrillic schwa", "\xD3\x99", "\xD3\x98", true},                                // ә Ә
    {"Cyrillic Supplement", "\xD4\x81", "\xD4\x80", true},                           // ԁ Ԁ
    {"Armenian", "\xD5\xA1", "\xD4\xB1", true},                                      // ա Ա
    {"Georgian Mkhedruli and Mtavruli", "\xE1\x83\x90", "\xE1\xB2\x90", true},       // ა Ა
    {"Georgian Nuskhuri and Asomtavruli", "\xE2\xB4\x80", "\xE1\x82\xA0", true},     // ⴀ Ⴀ
    {"Cherokee", "\xEA\xAD\xB0", "\xE1\x8E\xA0", true},                              // ꭰ Ꭰ
    {"Cherokee small letters", "\xE1\x8F\xB8", "\xE1\x8F\xB0", true},                // ᏸ Ᏸ
    {"fullwidth", "\xEF\xBD\x81", "\xEF\xBC\xA1", true},                             // ａ Ａ
    {"dotted i in ASCII", "i", "I", true},
    {"sharp s and SS", "\xC3\x9F", "SS", false},
    {"sharp s and capital sharp s", "\xC3\x9F", "\xE1\xBA\x9E", false},  // ß ẞ
    {"dotless i and I", "\xC4\xB1", "I", false},                         // ı I
    {"dotted capital I and i", "\xC4\xB0", "i", false},                  // İ i
    {"dotless and dotted i", "\xC4\xB1", "i", false},
    {"final sigma and capital sigma", "\xCF\x82", "\xCE\xA3", false},  // ς Σ
    {"Kelvin sign and k", "\xE2\x84\xAA", "k", false},
    {"micro sign and mu", "\xC2\xB5", "\xCE\x9C", false},  // µ Μ
    {"letters with and without an accent", "\xC3\xA9", "e", false},
    {"Deseret, beyond the first plane", "\xF0\x90\x90\xA8", "\xF0\x90\x90\x80", false},
    {"Ú and Ê, whose UTF-8 differs in one byte", "\xC3\x9A", "\xC3\x8A", false},
    // In Shift-JIS, second bytes that are ASCII letters or a backslash.
    {"katakana whose second bytes are A and a", "\xE3\x82\xA2", "\xE3\x83\x85", false},  // ア ヅ
    {"double-byte letters whose second byte is a backslash", "\xE8\xA1\xA8", "\xE8\x83\xBD",
     false},  // 表 能
};

enum class FileKind { Ansi, Utf16, Utf8 };

struct Variant {
  const char* what;
  FileKind file;
  bool utf8_run;
};

constexpr Variant kVariants[] = {
    {"ANSI file", FileKind::Ansi, false},    {"ANSI file, -utf8", FileKind::Ansi, true},
    {"UTF-16 file", FileKind::Utf16, false}, {"UTF-16 file, -utf8", FileKind::Utf16, true},
    {"UTF-8 file", FileKind::Utf8, false},   {"UTF-8 file, -utf8", FileKind::Utf8, true},
};

// Whether the code page spells every character of `utf8`.
bool InCodePage(std::string_view utf8) {
  std::string ansi;
  return !AppendUtf16AsText(TextEncoding::Ansi, Utf8ToUtf16(utf8), ansi);
}

// Whether both names reach the run as they are: an ANSI file holds only
// the code page's characters, and so does a run without -utf8.
bool Spellable(const Variant& variant, const CasePair& pair) {
  if (variant.file != FileKind::Ansi && variant.utf8_run) return true;
  return InCodePage(pair.first) && InCodePage(pair.second);
}

// The REG file of `body` (UTF-8, lines ended by "\n") in the variant's form.
std::string RegFile(FileKind file, std::string_view body) {
  switch (file) {
    case FileKind::Ansi: {
      std::string ansi = "REGEDIT4\r\n\r\n";
      (void)AppendUtf16AsText(TextEncoding::Ansi, Utf8ToUtf16(Crlf(body)), ansi);
      return ansi;
    }
    case FileKind::Utf8:
      return "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n" + Crlf(body);
    case FileKind::Utf16: {
      std::string bytes = "\xFF\xFE";
      for (const char16_t unit :
           Utf8ToUtf16("Windows Registry Editor Version 5.00\r\n\r\n" + Crlf(body))) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
      }
      return bytes;
    }
  }
  return {};
}

// `utf8` in the run's text.
std::string InRunText(const Variant& variant, std::string_view utf8) {
  std::string text;
  (void)AppendUtf16AsText(variant.utf8_run ? TextEncoding::Utf8 : TextEncoding::Ansi,
                          Utf8ToUtf16(utf8), text);
  return text;
}

struct Outputs {
  std::string script;
  std::string uninstall;
};

Outputs RunKalvoren(const Variant& variant, std::vector<std::string> arguments,
                    const std::vector<std::pair<std::string, std::string>>& files) {
  FakeHost host;
  for (const auto& [name, bytes] : files) host.files.files["/work/" + name] = bytes;
  arguments.insert(arguments.end(), {"-o", "s.nsh", "-un", "u.nsh"});
  if (variant.utf8_run) arguments.push_back("-utf8");
  EXPECT_EQ(RunDriver(arguments, host), 0) << host.files.standard_error;
  return {host.files.files["/work/s.nsh"], host.files.files["/work/u.nsh"]};
}

// The lines of `text` that delete something, each ended by "\n".
std::string Deletions(std::string_view text) {
  std::string lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    if (line.starts_with("DeleteReg")) lines.append(line).push_back('\n');
    at = end + 2;
  }
  return lines;
}

TEST(RegistryCaseTest, FoldedNamesAreEqualExactlyWhenTheRegistryHoldsThemEqual) {
  for (const CasePair& pair : kPairs) {
    SCOPED_TRACE(pair.what);
    EXPECT_EQ(
        FoldedName(TextEncoding::Utf8, pair.first) == FoldedName(TextEncoding::Utf8, pair.second),
        pair.one_name);
    if (InCodePage(pair.first) && InCodePage(pair.second)) {
      SCOPED_TRACE("in the code page");
      EXPECT_EQ(
          FoldedName(TextEncoding::Ansi, InRunText({"", FileKind::Ansi, false}, pair.first)) ==
              FoldedName(TextEncoding::Ansi, InRunText({"", FileKind::Ansi, false}, pair.second)),
          pair.one_name);
    }
  }
}

// A key holding two values and two subkeys named by the pair: the uninstall
// file deletes one of each when they are one name, spelled as first written.
void ExpectUninstallDeletesEachNameOnce(const Variant& variant) {
  SCOPED_TRACE(variant.what);
  for (const CasePair& pair : kPairs) {
    SCOPED_TRACE(pair.what);
    if (!Spellable(variant, pair)) continue;
    const std::string first = pair.first;
    const std::string second = pair.second;
    const std::string reg = RegFile(variant.file, "[HKEY_CURRENT_USER\\Software\\P7]\n\"" + first +
                                                      "\"=\"1\"\n\"" + second +
                                                      "\"=\"2\"\n\n"
                                                      "[HKEY_CURRENT_USER\\Software\\P7\\" +
                                                      first +
                                                      "]\n\n"
                                                      "[HKEY_CURRENT_USER\\Software\\P7\\" +
                                                      second + "]\n");
    const Outputs out = RunKalvoren(variant, {"case.reg"}, {{"case.reg", reg}});
    std::string expected = "DeleteRegValue HKEY_CURRENT_USER \"Software\\P7\" \"" + first + "\"\n";
    if (!pair.one_name) {
      expected += "DeleteRegValue HKEY_CURRENT_USER \"Software\\P7\" \"" + second + "\"\n";
    }
    expected += "DeleteRegKey /ifempty HKEY_CURRENT_USER \"Software\\P7\\" + first + "\"\n";
    if (!pair.one_name) {
      expected += "DeleteRegKey /ifempty HKEY_CURRENT_USER \"Software\\P7\\" + second + "\"\n";
    }
    expected += "DeleteRegKey /ifempty HKEY_CURRENT_USER \"Software\\P7\"\n";
    EXPECT_EQ(Deletions(out.uninstall), InRunText(variant, expected));
  }
}

TEST(RegistryCaseTest, TheUninstallFileDeletesANameOnceInWhateverCaseItCame) {
  for (const Variant& variant : kVariants) ExpectUninstallDeletesEachNameOnce(variant);
}

// BEFORE holds a value and a key named by the pair's first name, AFTER the
// same under the second name (the key with one value more): when they are
// one name the script deletes neither, or it would delete what it wrote.
void ExpectDiffDeletesNothingOfAnotherCase(const Variant& variant) {
  SCOPED_TRACE(variant.what);
  for (const CasePair& pair : kPairs) {
    SCOPED_TRACE(pair.what);
    if (!Spellable(variant, pair)) continue;
    const std::string first = pair.first;
    const std::string second = pair.second;
    const std::string before =
        RegFile(variant.file, "[HKEY_CURRENT_USER\\Software\\P7]\n\"" + first +
                                  "\"=\"1\"\n\n[HKEY_CURRENT_USER\\Software\\P7\\" + first +
                                  "]\n\"v\"=\"1\"\n");
    const std::string after =
        RegFile(variant.file, "[HKEY_CURRENT_USER\\Software\\P7]\n\"" + second +
                                  "\"=\"1\"\n\n[HKEY_CURRENT_USER\\Software\\P7\\" + second +
                                  "]\n\"v\"=\"1\"\n\"w\"=\"2\"\n");
    const Outputs out = RunKalvoren(variant, {"after.reg", "-diff", "before.reg"},
                                    {{"before.reg", before}, {"after.reg", after}});
    const std::string deletions = Deletions(out.script);
    if (pair.one_name) {
      EXPECT_EQ(deletions, "");
    } else {
      EXPECT_NE(deletions.find(InRunText(variant, "\"Software\\P7\" \"" + first + "\"")),
                std::string::npos)
          << deletions;
      EXPECT_NE(deletions.find(InRunText(variant, "\"Software\\P7\\" + first + "\"")),
                std::string::npos)
          << deletions;
    }
  }
}

TEST(RegistryCaseTest, TheDiffDeletesNothingThatAfterHoldsInAnotherCase) {
  for (const Variant& variant : kVariants) ExpectDiffDeletesNothingOfAnotherCase(variant);
}

// ANSI files again with Shift-JIS as the code page (the Windows build runs
// this under Wine with a Japanese locale): characters of two bytes fold as
// one character, and a second byte is never a letter or a separator.
TEST(DoubleByteCodePageTest, NamesFoldAndSplitByCharacter) {
  if (!IsAnsiLeadByte(0x95)) GTEST_SKIP() << "the active code page is not Shift-JIS";
  for (const Variant& variant : kVariants) {
    if (variant.file != FileKind::Ansi) continue;
    ExpectUninstallDeletesEachNameOnce(variant);
    ExpectDiffDeletesNothingOfAnotherCase(variant);
  }
  // In a UTF-8 run the code page's lead bytes mean nothing: the last byte of
  // "ぁ" (E3 81 81) is one, and must not take the backslash after it, or the
  // subkey would pass for a sibling and be deleted after its parent.
  const Variant utf8{"UTF-8 file, -utf8", FileKind::Utf8, true};
  const std::string key = "HKEY_CURRENT_USER\\Software\\P7\\\xE3\x81\x81";
  const Outputs out = RunKalvoren(
      utf8, {"case.reg"},
      {{"case.reg",
        RegFile(FileKind::Utf8, "[" + key + "]\n\"v\"=\"1\"\n\n[" + key + "\\x]\n\"v\"=\"1\"\n")}});
  EXPECT_EQ(Deletions(out.uninstall),
            "DeleteRegValue HKEY_CURRENT_USER \"Software\\P7\\\xE3\x81\x81\" \"v\"\n"
            "DeleteRegValue HKEY_CURRENT_USER \"Software\\P7\\\xE3\x81\x81\\x\" \"v\"\n"
            "DeleteRegKey /ifempty HKEY_CURRENT_USER \"Software\\P7\\\xE3\x81\x81\\x\"\n"
            "DeleteRegKey /ifempty HKEY_CURRENT_USER \"Software\\P7\\\xE3\x81\x81\"\n");
}

}  // namespace
}  // namespace kalvoren
