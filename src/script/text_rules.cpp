// Each escape runs as one pass over the text: every character is read once
// and its NSIS escape written without being read again, which gives the same
// text as replacing one kind at a time with the dollar signs first. Folder
// substitution then runs on the escaped text: one pass over its backslashes
// finds the first folder that may occur, and from there each folder is
// replaced in table order.
#include "script/text_rules.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <tuple>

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
  RegBackslash,
  // A backslash the escape keeps, marked only so that the walk knows the text
  // holds one: folder paths end with a backslash, and a text without one
  // needs no search for them.
  Backslash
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
  bool noted_backslash = false;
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
  if (marked.noted_backslash) marks['\\'] = Mark::Backslash;
  return marks;
}

constexpr MarkTable kRegistryText =
    MakeMarks({.dollar = true, .line_breaks = true, .tab = true, .noted_backslash = true});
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

// How the walk over a text's characters may step: a byte at a time when no
// ASCII byte can be part of another character (a single-byte code page, and
// UTF-8), or a whole character at a time in a double-byte code page, whose
// second bytes include ASCII.
enum class CharacterStep { Byte, Character };

using ByteUpperTable = std::array<unsigned char, 256>;

CharacterStep StepOf(TextEncoding encoding, const ByteUpperTable* byte_upper) {
  return encoding == TextEncoding::Utf8 || byte_upper != nullptr ? CharacterStep::Byte
                                                                 : CharacterStep::Character;
}

// The position of the first character from `at` that `marks` escapes, or
// the text's size.
template <const MarkTable& kMarks>
std::size_t NextMarked(std::string_view text, std::size_t at, CharacterStep step,
                       TextEncoding encoding) {
  const auto mark = [&text](std::size_t i) {
    return static_cast<unsigned>(kMarks[static_cast<unsigned char>(text[i])]);
  };
  if (step == CharacterStep::Character) {
    while (at < text.size() && mark(at) == 0) at += CharacterLength(text, at, encoding);
    return at;
  }
  // Every byte is a character here, so the walk skips eight bytes a step,
  // and then four, while none of them is marked, as most text is.
  while (text.size() - at >= 8 &&
         (mark(at) | mark(at + 1) | mark(at + 2) | mark(at + 3) | mark(at + 4) | mark(at + 5) |
          mark(at + 6) | mark(at + 7)) == 0) {
    at += 8;
  }
  if (text.size() - at >= 4 && (mark(at) | mark(at + 1) | mark(at + 2) | mark(at + 3)) == 0) {
    at += 4;
  }
  while (at < text.size() && mark(at) == 0) ++at;
  return at;
}

// Whether an escape wrote a backslash into the text: only then can a folder
// path, which ends with one, occur in it.
enum class Backslashes { None, Written };

template <const MarkTable& kMarks>
Backslashes AppendEscaped(std::string_view text, CharacterStep step, TextEncoding encoding,
                          std::string& out) {
  // Bytes from `copied` up to the mark are appended in one piece; a backslash
  // that stays (the first of a REG pair, a REG one before neither a
  // backslash nor a quote, or any of other text) joins the piece instead of
  // being written alone.
  Backslashes backslashes = Backslashes::None;
  std::size_t copied = 0;
  std::size_t at = 0;
  while ((at = NextMarked<kMarks>(text, at, step, encoding)) < text.size()) {
    const Mark mark = kMarks[static_cast<unsigned char>(text[at])];
    if (mark == Mark::Backslash) {
      backslashes = Backslashes::Written;
      ++at;
      continue;
    }
    if (mark == Mark::RegBackslash) {
      // REG text escapes a backslash and a double quote with a backslash.
      // Reading left to right, a backslash pair gives one backslash and a
      // backslash before a quote gives the quote (escaped for NSIS at once);
      // any other backslash is kept.
      backslashes = Backslashes::Written;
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
      at = AppendDollar(text, at + 1, kMarks, out);
    } else if (mark == Mark::DoubledDollar) {
      // Read left to right, so that in "$$$\n" the pair comes first and the
      // line feed escape after it stays as it is.
      if (at + 1 < text.size() && text[at + 1] == '$') {
        at = AppendDollar(text, at + 2, kMarks, out);
      } else {
        out.push_back('$');
        ++at;
      }
    } else {
      // The escapes of quotes, line feeds, carriage returns and tabs hold a
      // backslash; those of the vertical tab and form feed do not.
      if (mark != Mark::VerticalTab && mark != Mark::FormFeed) backslashes = Backslashes::Written;
      out.append(EscapeOf(mark));
      ++at;
    }
    copied = at;
  }
  out.append(text.data() + copied, text.size() - copied);
  return backslashes;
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

constexpr std::size_t kFolderCount = std::tuple_size_v<decltype(FolderTable::entries)>;

// Upper-case forms of ASCII letters; every other byte stays as it is.
constexpr std::array<unsigned char, 256> kAsciiUpper = [] {
  std::array<unsigned char, 256> upper{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    upper[byte] = static_cast<unsigned char>(byte >= 'a' && byte <= 'z' ? byte - 0x20 : byte);
  }
  return upper;
}();

// Whether a path ending with a backslash can occur at all: upper-casing maps
// no other byte to a backslash, so such a path never occurs in a text that
// had none before any folder was substituted.
enum class BackslashPaths { Searched, Skipped };

// The byte keys the first pass compares: a text byte may stand for a path
// byte in an occurrence only when their keys are the same. In a single-byte
// code page the key is the byte's upper-case form, exactly as the search
// compares. In UTF-8 it is the upper-case form of an ASCII byte and one key
// for all others, as two non-ASCII bytes may be parts of letters that
// upper-case alike; the exact search settles those.
using ByteKeys = std::array<unsigned char, 256>;

constexpr ByteKeys kUtf8Keys = [] {
  ByteKeys keys = kAsciiUpper;
  for (unsigned byte = 0x80; byte < 256; ++byte) keys[byte] = 0x80;
  return keys;
}();

// Where the first pass saw a folder path: the entry, and the position of its
// first occurrence when the pass knows it.
struct FolderFound {
  std::size_t entry = kFolderCount;
  std::size_t at = std::string_view::npos;
};

// One folder path as the first pass tests it. Left without initializers, so
// that the pass's array of them costs nothing to set up.
struct PathProbe {
  std::size_t entry;
  const char* path;
  std::size_t size;
};

// A hash of the two bytes before a backslash, in 0 to 63: the pass tests the
// paths at a backslash only when one of them ends with bytes of that hash.
constexpr unsigned PairHash(unsigned char before_last, unsigned char last) {
  return ((before_last << 2) ^ last) & 63U;
}

// The first entry from `first` on whose path may occur in `text`, and where.
// A path ending with a backslash can end only on one of the text's
// backslashes, so one walk over them tests all such paths, where searching
// each path alone would walk them once per path; the two bytes before each
// backslash rule out most paths at once. A path without a backslash at its
// end is reported as it comes, with no position, for the exact search to
// settle.
FolderFound FirstFolderThatMayOccur(std::string_view text, const FolderTable& folders,
                                    std::size_t first, BackslashPaths backslash_paths,
                                    const ByteKeys& keys) {
  const auto key = [&keys](char c) { return keys[static_cast<unsigned char>(c)]; };
  PathProbe probes[kFolderCount];
  std::size_t probe_count = 0;
  std::size_t shortest = text.size();
  std::uint64_t endings = 0;  // bit PairHash of each probe's last two bytes
  FolderFound found;
  for (std::size_t entry = first; entry < kFolderCount; ++entry) {
    const std::string& path = folders.entries[entry].path;
    if (path.empty() || path.size() > text.size()) continue;
    if (path.back() != '\\') {
      found.entry = entry;
      break;
    }
    if (backslash_paths == BackslashPaths::Skipped) continue;
    probes[probe_count++] = {entry, path.data(), path.size()};
    shortest = std::min(shortest, path.size());
    endings |= path.size() < 3 ? ~std::uint64_t{0}
                               : std::uint64_t{1} << PairHash(key(path[path.size() - 3]),
                                                              key(path[path.size() - 2]));
  }
  if (probe_count == 0) return found;
  const auto occurs_ending_at = [&](const PathProbe& probe, std::size_t end) {
    if (end + 1 < probe.size) return false;
    const char* const at = text.data() + end + 1 - probe.size;
    // Paths are mostly written as the table writes them, byte for byte.
    if (std::memcmp(at, probe.path, probe.size - 1) == 0) return true;
    // From the end back: the last name of a folder tells most of them apart.
    for (std::size_t i = probe.size - 1; i-- > 0;) {
      if (key(at[i]) != key(probe.path[i])) return false;
    }
    return true;
  };
  for (std::size_t end = FindByte(text, '\\', shortest - 1); end < text.size();
       end = FindByte(text, '\\', end + 1)) {
    if (end >= 2 && (endings >> PairHash(key(text[end - 2]), key(text[end - 1])) & 1) == 0) {
      continue;
    }
    for (std::size_t i = 0; i < probe_count && probes[i].entry < found.entry; ++i) {
      if (occurs_ending_at(probes[i], end)) {
        // Every earlier backslash was tested for this entry: the occurrence
        // is its first.
        found = {probes[i].entry, end + 1 - probes[i].size};
        break;  // the probes are in table order
      }
    }
    if (found.entry == probes[0].entry) break;
  }
  return found;
}

// Replaces every occurrence of `entry`'s path in `out` from `start` on, found
// through the byte mapping `upper`; `first_at` is where the first occurrence
// is, when the caller knows it.
void ReplaceIgnoringCase(std::string& out, std::size_t start, const FolderEntry& entry,
                         const std::array<unsigned char, 256>& upper, std::size_t first_at) {
  const std::string_view text = std::string_view(out).substr(start);
  const auto find = [&](std::size_t from) {
    if (from == 0 && first_at != std::string_view::npos) return first_at;
    return FindIgnoringCase(text, entry.path, from, upper);
  };
  if (entry.variable.size() <= entry.path.size()) {
    ReplaceShorterInPlace(out, start, entry.path.size(), entry.variable, find);
    return;
  }
  if (std::optional<std::string> replaced =
          ReplaceEach(text, entry.path.size(), entry.variable, find)) {
    out.resize(start);
    out += *replaced;
  }
}

// The substitution of entries from `first` on for a text of more than one
// byte a character: the text is searched in an upper-case copy, which is
// kept in step with it.
void SubstituteInUpperCaseCopy(std::string& out, std::size_t start, const FolderTable& folders,
                               std::size_t first, BackslashPaths backslash_paths,
                               TextEncoding encoding) {
  std::string upper_text;
  std::string upper_path;
  for (std::size_t index = first; index < kFolderCount; ++index) {
    const FolderEntry& entry = folders.entries[index];
    const std::string_view text = std::string_view(out).substr(start);
    if (entry.path.empty() || entry.path.size() > text.size()) continue;
    if (entry.path.back() == '\\' && backslash_paths == BackslashPaths::Skipped) continue;
    if (upper_text.empty()) upper_text = TextUpperCase(encoding, text);
    upper_path.assign(entry.path);
    TextUpperCaseInPlace(encoding, upper_path);
    const auto find = [&](std::size_t from) {
      return FindOccurrence(upper_text, text, upper_path, from, encoding);
    };
    std::optional<std::string> replaced =
        ReplaceEach(text, entry.path.size(), entry.variable, find);
    if (!replaced) continue;
    // The variables are upper-case already, so the copy stays the
    // upper-case form of the text.
    upper_text = *ReplaceEach(upper_text, entry.path.size(), entry.variable, find);
    out.resize(start);
    out += *replaced;
  }
}

bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// In UTF-8 upper-casing keeps every ASCII byte where it is (mapping only a
// to z) and makes no ASCII byte of any other, and no character holds an
// ASCII byte inside it. So an ASCII path occurs in the upper-case copy
// exactly where it occurs in the text itself compared through kAsciiUpper,
// always on a character start, and the copy is not needed, as long as
// every variable written in is ASCII without lower-case letters (as its
// upper-case form is then itself) and not empty (so that no two non-ASCII
// runs of the text become one).
bool AsciiSearchFindsTheSame(const FolderTable& folders, std::size_t first) {
  for (std::size_t index = first; index < kFolderCount; ++index) {
    const FolderEntry& entry = folders.entries[index];
    if (entry.path.empty()) continue;
    if (!IsAscii(entry.path) || entry.variable.empty() || !IsAscii(entry.variable)) return false;
    for (const char c : entry.variable) {
      if (c >= 'a' && c <= 'z') return false;
    }
  }
  return true;
}

// Replaces every occurrence of each folder path in `out` from `start` on, in
// table order, each folder working on the result of the one before. Most
// texts hold no folder path: one pass over their backslashes shows that,
// and only from the first entry that may occur on is each searched in turn.
// An entry before it does not occur and would change nothing.
void SubstituteFolders(std::string& out, std::size_t start, const FolderTable& folders,
                       TextEncoding encoding, const ByteUpperTable* byte_upper,
                       BackslashPaths backslash_paths) {
  if ((byte_upper == nullptr && encoding != TextEncoding::Utf8) ||
      (byte_upper != nullptr && (*byte_upper)['\\'] != '\\')) {
    // A double-byte code page, whose case mapping is known only for whole
    // texts, or one that upper-cases the backslash, whose paths need not
    // end on one: each entry is searched in turn.
    SubstituteInUpperCaseCopy(out, start, folders, 0, backslash_paths, encoding);
    return;
  }
  const ByteKeys& keys = byte_upper != nullptr ? *byte_upper : kUtf8Keys;
  const auto first_that_may_occur = [&](std::size_t first) {
    return FirstFolderThatMayOccur(std::string_view(out).substr(start), folders, first,
                                   backslash_paths, keys);
  };
  FolderFound found = first_that_may_occur(0);
  if (found.entry == kFolderCount) return;
  if (byte_upper == nullptr && !AsciiSearchFindsTheSame(folders, found.entry)) {
    SubstituteInUpperCaseCopy(out, start, folders, found.entry, backslash_paths, encoding);
    return;
  }
  const ByteUpperTable& upper = byte_upper != nullptr ? *byte_upper : kAsciiUpper;
  for (; found.entry < kFolderCount; found = first_that_may_occur(found.entry + 1)) {
    ReplaceIgnoringCase(out, start, folders.entries[found.entry], upper, found.at);
  }
}

// The size a text that holds no backslash must exceed before a folder path
// can occur in it: only a path that does not end with one can, and the
// paths the table is given all do.
std::size_t BarePathFitsAbove(const FolderTable& folders) {
  std::size_t above = SIZE_MAX;
  for (const FolderEntry& entry : folders.entries) {
    if (!entry.path.empty() && entry.path.back() != '\\') {
      above = std::min(above, entry.path.size() - 1);
    }
  }
  return above;
}

TextRunFacts FactsOf(const TextRules& rules) {
  return {TextByteUpperTable(rules.text), BarePathFitsAbove(rules.folders)};
}

template <const MarkTable& kMarks>
void AppendEscapedWithFolders(std::string_view text, const TextRules& rules, std::string& out) {
  const TextRunFacts facts = rules.Facts();
  const ByteUpperTable* const byte_upper = facts.byte_upper;
  const CharacterStep step = StepOf(rules.text, byte_upper);
  const std::size_t start = out.size();
  const Backslashes backslashes = AppendEscaped<kMarks>(text, step, rules.text, out);
  if (rules.SuppressFolders) return;
  BackslashPaths backslash_paths = BackslashPaths::Searched;
  if (step == CharacterStep::Character) {
    // The walk copies second bytes unseen, some of them backslashes.
    if (FindByte(std::string_view(out).substr(start), '\\', 0) == out.size() - start) {
      backslash_paths = BackslashPaths::Skipped;
    }
  } else if (backslashes == Backslashes::None) {
    // Most texts hold no backslash, and so no folder path.
    if (out.size() - start <= facts.bare_path_fits_above) return;
    backslash_paths = BackslashPaths::Skipped;
  }
  SubstituteFolders(out, start, rules.folders, rules.text, byte_upper, backslash_paths);
}

template <typename Append>
std::string Returned(Append append) {
  std::string out;
  append(out);
  return out;
}

}  // namespace

void TextRules::Seal() {
  facts_ = FactsOf(*this);
  sealed_ = true;
}

TextRunFacts TextRules::Facts() const {
  return sealed_ ? facts_ : FactsOf(*this);
}

void AppendEscapedRegistryText(std::string_view text, const TextRules& rules, std::string& out) {
  AppendEscapedWithFolders<kRegistryText>(text, rules, out);
}

std::string EscapeRegistryText(std::string_view text, const TextRules& rules) {
  return Returned([&](std::string& out) { AppendEscapedRegistryText(text, rules, out); });
}

void AppendEscapedRegText(std::string_view text, const TextRules& rules, RegTextForm form,
                          std::string& out) {
  if (form == RegTextForm::Scanned) {
    AppendEscapedWithFolders<kScannedRegText>(text, rules, out);
  } else {
    AppendEscapedWithFolders<kRegText>(text, rules, out);
  }
}

std::string EscapeRegText(std::string_view text, const TextRules& rules, RegTextForm form) {
  return Returned([&](std::string& out) { AppendEscapedRegText(text, rules, form, out); });
}

void AppendEscapedKeyText(std::string_view text, std::string& out, TextEncoding encoding) {
  (void)AppendEscaped<kKeyText>(text, StepOf(encoding, TextByteUpperTable(encoding)), encoding,
                                out);
}

std::string EscapeKeyText(std::string_view text, TextEncoding encoding) {
  return Returned([&](std::string& out) { AppendEscapedKeyText(text, out, encoding); });
}

}  // namespace kalvoren
