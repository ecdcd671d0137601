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

// REG text escapes a backslash and a double quote with a backslash. Reading
// left to right, a backslash pair gives one backslash and a backslash before
// a quote gives the quote (escaped for NSIS at once); any other backslash is
// kept. Returns the bytes consumed.
std::size_t AppendRegBackslash(std::string_view text, std::size_t at, std::string& out) {
  const char next = at + 1 < text.size() ? text[at + 1] : '\0';
  if (next == '\\') {
    out.push_back('\\');
    return 2;
  }
  if (next == '"') {
    out.append(EscapeOf(Mark::Quote));
    return 2;
  }
  out.push_back('\\');
  return 1;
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

// The position of the first character from `at` that `marks` escapes, or
// the text's size.
std::size_t NextMarked(std::string_view text, std::size_t at, const MarkTable& marks,
                       TextEncoding encoding) {
  const auto mark = [&](std::size_t i) {
    return static_cast<unsigned>(marks[static_cast<unsigned char>(text[i])]);
  };
  if (TextByteUpperTable(encoding) != nullptr) {
    // A single-byte code page: every byte is a character, so the walk skips
    // four bytes a step while none of them is marked, as most text is.
    while (text.size() - at >= 4 && (mark(at) | mark(at + 1) | mark(at + 2) | mark(at + 3)) == 0) {
      at += 4;
    }
    while (at < text.size() && marks[static_cast<unsigned char>(text[at])] == Mark::Keep) ++at;
    return at;
  }
  // Skipping a whole double-byte character keeps its second byte from being
  // read as a character of its own. UTF-8 holds no ASCII byte inside a
  // character, so there every unmarked byte is skipped alone.
  if (encoding == TextEncoding::Utf8) {
    while (at < text.size() && marks[static_cast<unsigned char>(text[at])] == Mark::Keep) ++at;
    return at;
  }
  while (at < text.size() && marks[static_cast<unsigned char>(text[at])] == Mark::Keep) {
    at += CharacterLength(text, at, encoding);
  }
  return at;
}

void AppendEscaped(std::string_view text, const MarkTable& marks, TextEncoding encoding,
                   std::string& out) {
  std::size_t copied = 0;
  std::size_t at = 0;
  while ((at = NextMarked(text, at, marks, encoding)) < text.size()) {
    const Mark mark = marks[static_cast<unsigned char>(text[at])];
    out.append(text, copied, at - copied);
    if (mark == Mark::RegBackslash) {
      at += AppendRegBackslash(text, at, out);
    } else if (mark == Mark::Dollar) {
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
  out.append(text, copied);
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

void AppendEscapedWithFolders(std::string_view text, const MarkTable& marks, const TextRules& rules,
                              std::string& out) {
  const std::size_t start = out.size();
  AppendEscaped(text, marks, rules.text, out);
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
  AppendEscapedWithFolders(text, kRegistryText, rules, out);
}

std::string EscapeRegistryText(std::string_view text, const TextRules& rules) {
  return Returned([&](std::string& out) { AppendEscapedRegistryText(text, rules, out); });
}

void AppendEscapedRegText(std::string_view text, const TextRules& rules, RegTextForm form,
                          std::string& out) {
  const MarkTable& marks = form == RegTextForm::Scanned ? kScannedRegText : kRegText;
  AppendEscapedWithFolders(text, marks, rules, out);
}

std::string EscapeRegText(std::string_view text, const TextRules& rules, RegTextForm form) {
  return Returned([&](std::string& out) { AppendEscapedRegText(text, rules, form, out); });
}

void AppendEscapedKeyText(std::string_view text, std::string& out, TextEncoding encoding) {
  AppendEscaped(text, kKeyText, encoding, out);
}

std::string EscapeKeyText(std::string_view text, TextEncoding encoding) {
  return Returned([&](std::string& out) { AppendEscapedKeyText(text, out, encoding); });
}

}  // namespace kalvoren
