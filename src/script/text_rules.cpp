// Each escape runs as one pass over the text: every character is read once
// and its NSIS escape written without being read again, which gives the same
// text as replacing one kind at a time with the dollar signs first. Folder
// substitution then runs per folder, in table order, on the escaped text.
#include "script/text_rules.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/text.h"
#include "script/text_search.h"

namespace kalvoren {
namespace {

// Keep is 0, so that a run of unmarked bytes ORs to 0.
enum class Mark : std::uint8_t {
  Keep = 0,
  Dollar,
  // A dollar of text whose literal dollars the ANSI scanner has doubled: "$$"
  // is one literal dollar, any other "$" starts the reader's own escape.
  DoubledDollar,
  LineFeed,
  CarriageReturn,
  Tab,
  VerticalTab,
  FormFeed,
  Quote,
  RegBackslash
};

using MarkTable = std::array<Mark, 256>;

// The characters an escape changes besides the double quote.
struct Marked {
  bool dollar = false;
  bool doubled_dollar = false;
  // CR and LF, and the vertical tab and form feed, at which makensis reading
  // a script as UTF-8 ends a line as well.
  bool line_breaks = false;
  bool tab = false;
  bool reg_backslash = false;
};

constexpr MarkTable MakeMarks(Marked marked) {
  MarkTable marks{};  // all Keep
  marks['"'] = Mark::Quote;
  if (marked.line_breaks) {
    marks['\n'] = Mark::LineFeed;
    marks['\r'] = Mark::CarriageReturn;
    marks['\v'] = Mark::VerticalTab;
    marks['\f'] = Mark::FormFeed;
  }
  if (marked.dollar) marks['$'] = Mark::Dollar;
  if (marked.doubled_dollar) marks['$'] = Mark::DoubledDollar;
  if (marked.tab) marks['\t'] = Mark::Tab;
  if (marked.reg_backslash) marks['\\'] = Mark::RegBackslash;
  return marks;
}

constexpr MarkTable kRegistryText = MakeMarks({.dollar = true, .line_breaks = true, .tab = true});
constexpr MarkTable kRegText =
    MakeMarks({.dollar = true, .line_breaks = true, .reg_backslash = true});
// The ANSI scanner has already doubled the dollar signs (RegTextForm::Scanned).
constexpr MarkTable kScannedRegText =
    MakeMarks({.doubled_dollar = true, .line_breaks = true, .reg_backslash = true});
constexpr MarkTable kKeyText = MakeMarks({.dollar = true, .line_breaks = true});

std::string_view EscapeOf(Mark mark) {
  switch (mark) {
    case Mark::Dollar: return "$$";
    case Mark::LineFeed: return "$\\n";
    case Mark::CarriageReturn: return "$\\r";
    case Mark::Tab: return "$\\t";
    // NSIS has no short escape for these two; the code point form reads the
    // same in every charset makensis takes.
    case Mark::VerticalTab: return "${U+000B}";
    case Mark::FormFeed: return "${U+000C}";
    case Mark::Quote: return "$\\\"";
    default: return {};
  }
}

// makensis finds the escapes "$\r", "$\n" and "$\t" before it reads "$$",
// so a literal dollar written as "$$" and then a literal backslash and r, n
// or t would read as a dollar and that escape. Returns the bytes of such a
// backslash at `at` (two for a REG backslash pair), or 0.
std::size_t BackslashAfterDollar(std::string_view text, std::size_t at, const MarkTable& marks) {
  if (at >= text.size() || text[at] != '\\') return 0;
  const bool reg_pair =
      marks['\\'] == Mark::RegBackslash && at + 1 < text.size() && text[at + 1] == '\\';
  const std::size_t length = reg_pair ? 2 : 1;
  if (at + length >= text.size()) return 0;
  const char next = text[at + length];
  return next == 'r' || next == 'n' || next == 't' ? length : 0;
}

// Appends the literal dollar whose text ends before `at` and, written as a
// code point, a backslash after it that would make an escape of it. An
// opening brace after it is written as a code point too: makensis expands
// "${NAME}" as a compile-time symbol even after "$$", so REG text such as
// "${NSISDIR}" would otherwise take the value of the installer's own define.
std::size_t AppendDollar(std::string_view text, std::size_t at, const MarkTable& marks,
                         std::string& out) {
  out.append(EscapeOf(Mark::Dollar));
  if (at < text.size() && text[at] == '{') {
    out.append("${U+007B}");
    return at + 1;
  }
  const std::size_t backslash = BackslashAfterDollar(text, at, marks);
  if (backslash != 0) out.append("${U+005C}");
  return at + backslash;
}

// A mark table with what its word scan tests: every byte it marks is a
// double quote, a dollar, a backslash when `backslash` is set, or a control
// byte below 0x0E (tab, line feed, vertical tab, form feed, carriage return).
struct MarkSet {
  const MarkTable& marks;
  bool backslash;
};

constexpr MarkSet SetOf(const MarkTable& marks) {
  return {marks, marks['\\'] != Mark::Keep};
}

// True when the word scan of NextMarked stops at every byte the set marks.
constexpr bool ScanFindsEveryMark(const MarkSet& set) {
  for (unsigned byte = 0; byte < 256; ++byte) {
    if (set.marks[byte] == Mark::Keep) continue;
    if (byte >= 0x0E && byte != '"' && byte != '$' && !(byte == '\\' && set.backslash)) {
      return false;
    }
  }
  return true;
}

constexpr MarkSet kRegistryTextSet = SetOf(kRegistryText);
constexpr MarkSet kRegTextSet = SetOf(kRegText);
constexpr MarkSet kScannedRegTextSet = SetOf(kScannedRegText);
constexpr MarkSet kKeyTextSet = SetOf(kKeyText);
static_assert(ScanFindsEveryMark(kRegistryTextSet) && ScanFindsEveryMark(kRegTextSet) &&
              ScanFindsEveryMark(kScannedRegTextSet) && ScanFindsEveryMark(kKeyTextSet));

// How the walk over a text's characters may step: a byte at a time when no
// ASCII byte can be part of another character (a single-byte code page, and
// UTF-8), or a whole character at a time in a double-byte code page, whose
// second bytes include ASCII.
enum class CharacterStep { Byte, Character };

CharacterStep StepOf(TextEncoding encoding) {
  return encoding == TextEncoding::Utf8 || TextByteUpperTable(encoding) != nullptr
             ? CharacterStep::Byte
             : CharacterStep::Character;
}

// The position of the first character from `at` that the set marks, or the
// text's size.
std::size_t NextMarked(std::string_view text, std::size_t at, const MarkSet& set,
                       CharacterStep step, TextEncoding encoding) {
  const auto kept = [&](std::size_t i) {
    return set.marks[static_cast<unsigned char>(text[i])] == Mark::Keep;
  };
  if (step == CharacterStep::Character) {
    while (at < text.size() && kept(at)) at += CharacterLength(text, at, encoding);
    return at;
  }
  if constexpr (byte_word::kUsable) {
    // Eight bytes a step while none of them can be marked, as most text is;
    // a word that holds a candidate goes straight to its first one, and a
    // candidate the table keeps (a tab of REG text, a NUL) is stepped over.
    using namespace byte_word;
    while (text.size() - at >= 8) {
      const std::uint64_t word = Load(text.data() + at);
      std::uint64_t candidates =
          BytesBelow(word, 0x0E) | BytesEqual(word, '"') | BytesEqual(word, '$');
      if (set.backslash) candidates |= BytesEqual(word, '\\');
      if (candidates == 0) {
        at += 8;
        continue;
      }
      at += FirstMarked(candidates);
      if (!kept(at)) return at;
      ++at;
    }
  }
  while (at < text.size() && kept(at)) ++at;
  return at;
}

void AppendEscaped(std::string_view text, const MarkSet& set, TextEncoding encoding,
                   std::string& out) {
  const MarkTable& marks = set.marks;
  const CharacterStep step = StepOf(encoding);
  // Bytes from `copied` up to the mark are appended in one piece; a REG
  // backslash that stays (the first of a pair, or one before neither a
  // backslash nor a quote) joins the piece instead of being written alone.
  std::size_t copied = 0;
  std::size_t at = 0;
  while ((at = NextMarked(text, at, set, step, encoding)) < text.size()) {
    const Mark mark = marks[static_cast<unsigned char>(text[at])];
    if (mark == Mark::RegBackslash) {
      // REG text escapes a backslash and a double quote with a backslash.
      // Reading left to right, a backslash pair gives one backslash and a
      // backslash before a quote gives the quote (escaped for NSIS at once);
      // any other backslash is kept.
      const char next = at + 1 < text.size() ? text[at + 1] : '\0';
      if (next == '\\') {
        out.append(text.data() + copied, at + 1 - copied);
        at += 2;
        copied = at;
      } else if (next == '"') {
        out.append(text.data() + copied, at - copied);
        out.append(EscapeOf(Mark::Quote));
        at += 2;
        copied = at;
      } else {
        ++at;
      }
      continue;
    }
    out.append(text.data() + copied, at - copied);
    if (mark == Mark::Dollar) {
      at = AppendDollar(text, at + 1, marks, out);
    } else if (mark == Mark::DoubledDollar) {
      // Read left to right, so that in "$$$\n" the pair comes first and the
      // line feed escape after it stays as it is.
      if (at + 1 < text.size() && text[at + 1] == '$') {
        at = AppendDollar(text, at + 2, marks, out);
      } else {
        out.push_back('$');
        ++at;
      }
    } else {
      out.append(EscapeOf(mark));
      ++at;
    }
    copied = at;
  }
  out.append(text.data() + copied, text.size() - copied);
}

// Replaces each occurrence that `find` gives in the text of `out` from
// `start` on by `replacement`, which is no longer than the pattern, within
// `out` itself: the text moves left as it is copied, and `find` reads only
// what lies ahead of the copy, which is still as it was. A long string is
// so never held twice.
template <typename Find>
void ReplaceShorterInPlace(std::string& out, std::size_t start, std::size_t pattern_size,
                           std::string_view replacement, Find find) {
  std::size_t found = find(std::size_t{0});
  if (found == std::string_view::npos) return;
  char* const text = out.data() + start;
  const std::size_t size = out.size() - start;
  std::size_t written = found;
  std::size_t copied = found;
  while (found != std::string_view::npos) {
    if (found != copied) std::memmove(text + written, text + copied, found - copied);
    written += found - copied;
    std::memcpy(text + written, replacement.data(), replacement.size());
    written += replacement.size();
    copied = found + pattern_size;
    found = find(copied);
  }
  std::memmove(text + written, text + copied, size - copied);
  out.resize(start + written + (size - copied));
}

// Replaces every occurrence of each folder path in `out` from `start` on, in
// table order, each folder working on the result of the one before. A folder
// that does not occur costs a search and nothing else.
void SubstituteFolders(std::string& out, std::size_t start, const FolderTable& folders,
                       TextEncoding encoding) {
  // Upper-casing maps no other byte to a backslash, so a path ending with a
  // backslash cannot occur in a text without one.
  const bool has_backslash = out.find('\\', start) != std::string::npos;
  const auto* byte_upper = TextByteUpperTable(encoding);
  std::string upper_text;  // multi-byte texts: kept in step with the text
  std::string upper_path;
  for (const FolderEntry& entry : folders.entries) {
    const std::string_view text = std::string_view(out).substr(start);
    if (entry.path.empty() || entry.path.size() > text.size()) continue;
    if (entry.path.back() == '\\' && !has_backslash) continue;
    std::optional<std::string> replaced;
    if (byte_upper != nullptr) {
      const auto find = [&](std::size_t from) {
        return FindIgnoringCase(text, entry.path, from, *byte_upper);
      };
      if (entry.variable.size() <= entry.path.size()) {
        ReplaceShorterInPlace(out, start, entry.path.size(), entry.variable, find);
        continue;
      }
      replaced = ReplaceEach(text, entry.path.size(), entry.variable, find);
    } else {
      if (upper_text.empty()) upper_text = TextUpperCase(encoding, text);
      upper_path.assign(entry.path);
      TextUpperCaseInPlace(encoding, upper_path);
      const auto find = [&](std::size_t from) {
        return FindOccurrence(upper_text, text, upper_path, from, encoding);
      };
      replaced = ReplaceEach(text, entry.path.size(), entry.variable, find);
      // The variables are upper-case already, so the copy stays the
      // upper-case form of the text.
      if (replaced) upper_text = *ReplaceEach(upper_text, entry.path.size(), entry.variable, find);
    }
    if (replaced) {
      out.resize(start);
      out += *replaced;
    }
  }
}

void AppendEscapedWithFolders(std::string_view text, const MarkSet& set, const TextRules& rules,
                              std::string& out) {
  const std::size_t start = out.size();
  AppendEscaped(text, set, rules.text, out);
  if (!rules.SuppressFolders) SubstituteFolders(out, start, rules.folders, rules.text);
}

template <typename Append>
std::string Returned(Append append) {
  std::string out;
  append(out);
  return out;
}

}  // namespace

void AppendEscapedRegistryText(std::string_view text, const TextRules& rules, std::string& out) {
  AppendEscapedWithFolders(text, kRegistryTextSet, rules, out);
}

std::string EscapeRegistryText(std::string_view text, const TextRules& rules) {
  return Returned([&](std::string& out) { AppendEscapedRegistryText(text, rules, out); });
}

void AppendEscapedRegText(std::string_view text, const TextRules& rules, RegTextForm form,
                          std::string& out) {
  const MarkSet& set = form == RegTextForm::Scanned ? kScannedRegTextSet : kRegTextSet;
  AppendEscapedWithFolders(text, set, rules, out);
}

std::string EscapeRegText(std::string_view text, const TextRules& rules, RegTextForm form) {
  return Returned([&](std::string& out) { AppendEscapedRegText(text, rules, form, out); });
}

void AppendEscapedKeyText(std::string_view text, std::string& out, TextEncoding encoding) {
  AppendEscaped(text, kKeyTextSet, encoding, out);
}

std::string EscapeKeyText(std::string_view text, TextEncoding encoding) {
  return Returned([&](std::string& out) { AppendEscapedKeyText(text, out, encoding); });
}

}  // namespace kalvoren
