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

#include "platform/text.h"
#include "script/text_search.h"

namespace kalvoren {
namespace {

// Keep is 0, so that a run of unmarked bytes ORs to 0.
enum class Mark : std::uint8_t {
  Keep = 0,
  Dollar,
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
  if (marked.tab) marks['\t'] = Mark::Tab;
  if (marked.reg_backslash) marks['\\'] = Mark::RegBackslash;
  if (marked.noted_backslash) marks['\\'] = Mark::Backslash;
  return marks;
}

constexpr MarkTable kRegistryText =
    MakeMarks({.dollar = true, .line_breaks = true, .tab = true, .noted_backslash = true});
constexpr MarkTable kRegText =
    MakeMarks({.dollar = true, .line_breaks = true, .reg_backslash = true});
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
// backslash at `at` (two for a REG backslash pair, the only literal
// backslash of REG text), or 0.
std::size_t BackslashAfterDollar(std::string_view text, std::size_t at, const MarkTable& marks) {
  if (at >= text.size() || text[at] != '\\') return 0;
  const bool reg_text = marks['\\'] == Mark::RegBackslash;
  const bool reg_pair = reg_text && at + 1 < text.size() && text[at + 1] == '\\';
  if (reg_text && !reg_pair) return 0;
  const std::size_t length = reg_pair ? 2 : 1;
  if (at + length >= text.size()) return 0;
  const char next = text[at + length];
  // After a REG pair, a backslash before "t" stands for nothing and leaves
  // the "t", so "$\\\t" too is a dollar, a backslash and a t.
  if (reg_pair && next == '\\' && at + 3 < text.size() && text[at + 3] == 't') return length;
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
  // In REG text a backslash before a character that it does not escape
  // stands for nothing, so "$\{" is a dollar and a brace too.
  std::size_t brace = at;
  if (marks['\\'] == Mark::RegBackslash && brace + 1 < text.size() && text[brace] == '\\' &&
      text[brace + 1] == '{') {
    ++brace;
  }
  if (brace < text.size() && text[brace] == '{') {
    out.append("${U+007B}");
    return brace + 1;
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
      // REG text escapes with a backslash, read left to right as the
      // registry editor reads it: a backslash pair gives one backslash, a
      // backslash before a quote the quote, before "n" or "r" a line feed or
      // a carriage return (each escaped for NSIS at once). Before any other
      // character the backslash is dropped, and the character is read as
      // if it stood alone.
      const char next = at + 1 < text.size() ? text[at + 1] : '\0';
      if (next == '\\') {
        backslashes = Backslashes::Written;
        out.append(text.data() + copied, at + 1 - copied);
        at += 2;
      } else if (next == '"' || next == 'n' || next == 'r') {
        backslashes = Backslashes::Written;
        out.append(text.data() + copied, at - copied);
        out.append(EscapeOf(next == '"'   ? Mark::Quote
                            : next == 'n' ? Mark::LineFeed
                                          : Mark::CarriageReturn));
        at += 2;
      } else {
        out.append(text.data() + copied, at - copied);
        ++at;
      }
      copied = at;
      continue;
    }
    out.append(text.data() + copied, at - copied);
    if (mark == Mark::Dollar) {
      at = AppendDollar(text, at + 1, kMarks, out);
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

constexpr std::size_t kFolderCount = FolderTable::kCount;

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

// Where a walk over a text's backslashes saw a folder path: the entry, the
// position of its first occurrence when the walk knows it, and the first
// backslash at which any path of the walk's entries ended. Before that
// backslash none of them ends on one.
struct FolderFound {
  std::size_t entry = kFolderCount;
  std::size_t at = std::string_view::npos;
  std::size_t first_hit = std::string_view::npos;
};

// A hash of the two bytes before a backslash, in 0 to 63: the walk tests the
// paths at a backslash only when one of them ends with bytes of that hash.
constexpr unsigned PairHash(unsigned char before_last, unsigned char last) {
  return ((static_cast<unsigned>(before_last) << 2U) ^ last) & 63U;
}

// The probes of `folders` for a text whose bytes compare through `keys`.
FolderProbes ProbesOf(const FolderTable& folders, const ByteKeys& keys) {
  const auto key = [&keys](char c) { return keys[static_cast<unsigned char>(c)]; };
  FolderProbes probes;
  for (std::size_t entry = 0; entry < kFolderCount; ++entry) {
    const std::string& path = folders.entries[entry].path;
    if (path.empty()) continue;
    if (path.back() != '\\') {
      probes.bare |= 1U << entry;
      continue;
    }
    probes.probes[probes.count++] = {entry, path.size()};
  }
  // From the last index back, each index takes the facts of the one after it
  // and adds its own entry's probe.
  probes.first_probe[kFolderCount] = probes.count;
  probes.shortest[kFolderCount] = SIZE_MAX;
  probes.endings[kFolderCount] = 0;
  std::size_t next = probes.count;
  for (std::size_t index = kFolderCount; index-- > 0;) {
    probes.first_probe[index] = probes.first_probe[index + 1];
    probes.shortest[index] = probes.shortest[index + 1];
    probes.endings[index] = probes.endings[index + 1];
    if (next == 0 || probes.probes[next - 1].entry != index) continue;
    --next;
    const std::string& path = folders.entries[index].path;
    probes.first_probe[index] = next;
    probes.shortest[index] = std::min(probes.shortest[index], path.size());
    probes.endings[index] |=
        path.size() < 3
            ? ~std::uint64_t{0}
            : std::uint64_t{1} << PairHash(key(path[path.size() - 3]), key(path[path.size() - 2]));
  }
  return probes;
}

// The first entry from `first` on whose path may occur in `text`, and where.
// A path ending with a backslash can end only on one of the text's
// backslashes, so one walk over them tests all such paths, where searching
// each path alone would walk them once per path; the two bytes before each
// backslash rule out most paths at once. The walk begins at `from`: the
// caller knows that none of these paths ends on a backslash before it. A
// path without a backslash at its end is reported as it comes, with no
// position, for the exact search to settle.
FolderFound FirstFolderThatMayOccur(std::string_view text, const FolderTable& folders,
                                    const FolderProbes& probes, std::size_t first, std::size_t from,
                                    BackslashPaths backslash_paths, const ByteKeys& keys) {
  FolderFound found;
  std::size_t entry = first;
  for (unsigned bare = probes.bare >> first; bare != 0; bare >>= 1, ++entry) {
    if ((bare & 1U) != 0 && folders.entries[entry].path.size() <= text.size()) {
      found.entry = entry;
      break;
    }
  }
  if (backslash_paths == BackslashPaths::Skipped) return found;
  const std::size_t begin = probes.first_probe[first];
  if (begin == probes.count || probes.probes[begin].entry >= found.entry ||
      probes.shortest[first] > text.size()) {
    return found;
  }
  // Later entries are not tested until this one is settled: no backslash
  // rules them out.
  const bool tests_all = found.entry == kFolderCount;
  const std::uint64_t endings = probes.endings[first];
  const auto key = [&keys](char c) { return keys[static_cast<unsigned char>(c)]; };
  const auto occurs_ending_at = [&](const FolderProbes::Probe& probe, std::size_t end) {
    if (end + 1 < probe.size) return false;
    const char* const at = text.data() + end + 1 - probe.size;
    const char* const path = folders.entries[probe.entry].path.data();
    // Paths are mostly written as the table writes them, byte for byte.
    if (std::memcmp(at, path, probe.size - 1) == 0) return true;
    // From the end back: the last name of a folder tells most of them apart.
    for (std::size_t i = probe.size - 1; i-- > 0;) {
      if (key(at[i]) != key(path[i])) return false;
    }
    return true;
  };
  for (std::size_t end = FindByte(text, '\\', std::max(from, probes.shortest[first] - 1));
       end < text.size(); end = FindByte(text, '\\', end + 1)) {
    if (end >= 2 && (endings >> PairHash(key(text[end - 2]), key(text[end - 1])) & 1) == 0) {
      continue;
    }
    for (std::size_t i = begin; i < probes.count && probes.probes[i].entry < found.entry; ++i) {
      if (occurs_ending_at(probes.probes[i], end)) {
        // Every earlier backslash was tested for this entry: the occurrence
        // is its first.
        found.entry = probes.probes[i].entry;
        found.at = end + 1 - probes.probes[i].size;
        if (found.first_hit == std::string_view::npos) found.first_hit = tests_all ? end : 0;
        break;  // the probes are in table order
      }
    }
    if (found.entry == probes.probes[begin].entry) break;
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
// texts hold no folder path: one walk over their backslashes shows that,
// and only from the first entry that may occur on is each searched in turn.
// An entry before it does not occur and would change nothing. After a
// replacement the next walk begins where the one before could rule out
// nothing more: at its first hit, or at the first replaced occurrence,
// before which the text is as it was.
void SubstituteFolders(std::string& out, std::size_t start, const FolderTable& folders,
                       TextEncoding encoding, const TextRunFacts& facts,
                       BackslashPaths backslash_paths) {
  const ByteUpperTable* const byte_upper = facts.byte_upper;
  if ((byte_upper == nullptr && encoding != TextEncoding::Utf8) ||
      (byte_upper != nullptr && (*byte_upper)['\\'] != '\\')) {
    // A double-byte code page, whose case mapping is known only for whole
    // texts, or one that upper-cases the backslash, whose paths need not
    // end on one: each entry is searched in turn.
    SubstituteInUpperCaseCopy(out, start, folders, 0, backslash_paths, encoding);
    return;
  }
  const ByteKeys& keys = byte_upper != nullptr ? *byte_upper : kUtf8Keys;
  const auto first_that_may_occur = [&](std::size_t first, std::size_t from) {
    return FirstFolderThatMayOccur(std::string_view(out).substr(start), folders, facts.probes,
                                   first, from, backslash_paths, keys);
  };
  FolderFound found = first_that_may_occur(0, 0);
  if (found.entry == kFolderCount) return;
  if (byte_upper == nullptr && (facts.probes.ascii_search_from >> found.entry & 1U) == 0) {
    SubstituteInUpperCaseCopy(out, start, folders, found.entry, backslash_paths, encoding);
    return;
  }
  const ByteUpperTable& upper = byte_upper != nullptr ? *byte_upper : kAsciiUpper;
  while (found.entry < kFolderCount) {
    ReplaceIgnoringCase(out, start, folders.entries[found.entry], upper, found.at);
    const std::size_t from =
        found.at == std::string_view::npos ? 0 : std::min(found.first_hit, found.at);
    found = first_that_may_occur(found.entry + 1, from);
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
  TextRunFacts facts;
  facts.byte_upper = TextByteUpperTable(rules.text);
  facts.bare_path_fits_above = BarePathFitsAbove(rules.folders);
  facts.probes =
      ProbesOf(rules.folders, facts.byte_upper != nullptr ? *facts.byte_upper : kUtf8Keys);
  for (std::size_t first = 0; first < kFolderCount; ++first) {
    if (AsciiSearchFindsTheSame(rules.folders, first))
      facts.probes.ascii_search_from |= 1U << first;
  }
  return facts;
}

// The upper-case forms of the maps' paths.
std::vector<std::string> MapPathsOf(const TextRules& rules) {
  std::vector<std::string> paths;
  paths.reserve(rules.maps.size());
  for (const FolderMap& map : rules.maps) paths.push_back(TextUpperCase(rules.text, map.path));
  return paths;
}

// A stretch of the escaped text: a map's text, which nothing changes any
// more, or text between maps, which later maps and the special folders
// may still change.
struct Piece {
  std::string text;
  bool mapped = false;
};

// Replaces each map's path in the escaped text of `out` from `start` on
// where a backslash follows it or the text ends with it, each map in turn
// in what the maps before it left, and then substitutes the special folders
// in the text between. False, `out` as it was, when no map occurs.
bool SubstituteMaps(std::string& out, std::size_t start, const TextRules& rules,
                    const TextRunFacts* sealed) {
  const std::vector<std::string> unsealed =
      sealed != nullptr ? std::vector<std::string>() : MapPathsOf(rules);
  const std::vector<std::string>& paths = sealed != nullptr ? sealed->map_paths : unsealed;
  std::vector<Piece> pieces;
  pieces.push_back({out.substr(start), false});
  bool any = false;
  for (std::size_t m = 0; m < rules.maps.size(); ++m) {
    const std::string& path = paths[m];
    std::vector<Piece> next;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
      Piece& piece = pieces[p];
      if (piece.mapped || piece.text.size() < path.size()) {
        next.push_back(std::move(piece));
        continue;
      }
      const bool last = p + 1 == pieces.size();
      const std::string upper = TextUpperCase(rules.text, piece.text);
      std::size_t copied = 0;
      std::size_t from = 0;
      for (std::size_t at; (at = FindOccurrence(upper, piece.text, path, from, rules.text)) !=
                           std::string_view::npos;) {
        const std::size_t end = at + path.size();
        // A folder ends where a backslash follows it, or where the text
        // ends: only the last piece ends where the text does.
        const bool ends_folder = end < piece.text.size() ? piece.text[end] == '\\' : last;
        if (!ends_folder) {
          from = at + CharacterLength(piece.text, at, rules.text);
          continue;
        }
        if (at > copied) next.push_back({piece.text.substr(copied, at - copied), false});
        next.push_back({rules.maps[m].text, true});
        copied = end;
        from = end;
        any = true;
      }
      if (copied == 0) {
        next.push_back(std::move(piece));
      } else if (copied < piece.text.size()) {
        next.push_back({piece.text.substr(copied), false});
      }
    }
    pieces = std::move(next);
  }
  if (!any) return false;
  out.resize(start);
  const TextRunFacts facts = sealed != nullptr ? TextRunFacts{} : FactsOf(rules);
  for (const Piece& piece : pieces) {
    const std::size_t at = out.size();
    out += piece.text;
    if (piece.mapped || rules.SuppressFolders) continue;
    SubstituteFolders(out, at, rules.folders, rules.text, sealed != nullptr ? *sealed : facts,
                      BackslashPaths::Searched);
  }
  return true;
}

// Whether the folder maps apply: to data, never to value names.
enum class MapUse { Applied, Skipped };

template <const MarkTable& kMarks>
void AppendEscapedWithFolders(std::string_view text, const TextRules& rules, std::string& out,
                              MapUse map_use = MapUse::Applied) {
  const TextRunFacts* const sealed = rules.SealedFacts();
  const ByteUpperTable* const byte_upper =
      sealed != nullptr ? sealed->byte_upper : TextByteUpperTable(rules.text);
  const CharacterStep step = StepOf(rules.text, byte_upper);
  const std::size_t start = out.size();
  const Backslashes backslashes = AppendEscaped<kMarks>(text, step, rules.text, out);
  // Every map's path holds a backslash, so only a text with one can hold it.
  if (map_use == MapUse::Applied && !rules.maps.empty() &&
      (backslashes == Backslashes::Written || step == CharacterStep::Character) &&
      SubstituteMaps(out, start, rules, sealed)) {
    return;
  }
  if (rules.SuppressFolders) return;
  BackslashPaths backslash_paths = BackslashPaths::Searched;
  if (step == CharacterStep::Character) {
    // The walk copies second bytes unseen, some of them backslashes.
    if (FindByte(std::string_view(out).substr(start), '\\', 0) == out.size() - start) {
      backslash_paths = BackslashPaths::Skipped;
    }
  } else if (backslashes == Backslashes::None) {
    // Most texts hold no backslash, and so no folder path.
    const std::size_t fits_above =
        sealed != nullptr ? sealed->bare_path_fits_above : BarePathFitsAbove(rules.folders);
    if (out.size() - start <= fits_above) return;
    backslash_paths = BackslashPaths::Skipped;
  }
  if (sealed != nullptr) {
    SubstituteFolders(out, start, rules.folders, rules.text, *sealed, backslash_paths);
  } else {
    SubstituteFolders(out, start, rules.folders, rules.text, FactsOf(rules), backslash_paths);
  }
}

// Whether `text` holds a byte that `kMarks` marks. Eight bytes a step while
// none is found, as in most names and values, then four.
template <const MarkTable& kMarks>
bool HoldsMarked(std::string_view text) {
  const auto in = [&](std::size_t i) {
    return static_cast<unsigned>(kMarks[static_cast<unsigned char>(text[i])]);
  };
  std::size_t at = 0;
  for (; text.size() - at >= 8; at += 8) {
    if ((in(at) | in(at + 1) | in(at + 2) | in(at + 3) | in(at + 4) | in(at + 5) | in(at + 6) |
         in(at + 7)) != 0) {
      return true;
    }
  }
  if (text.size() - at >= 4) {
    if ((in(at) | in(at + 1) | in(at + 2) | in(at + 3)) != 0) return true;
    at += 4;
  }
  for (; at < text.size(); ++at) {
    if (in(at) != 0) return true;
  }
  return false;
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
  facts_.map_paths = MapPathsOf(*this);
  sealed_ = true;
}

void AppendEscapedRegistryText(std::string_view text, const TextRules& rules, std::string& out) {
  AppendEscapedWithFolders<kRegistryText>(text, rules, out);
}

std::string EscapeRegistryText(std::string_view text, const TextRules& rules) {
  return Returned([&](std::string& out) { AppendEscapedRegistryText(text, rules, out); });
}

void AppendEscapedRegText(std::string_view text, const TextRules& rules, std::string& out) {
  AppendEscapedWithFolders<kRegText>(text, rules, out);
}

void AppendEscapedRegName(std::string_view text, const TextRules& rules, std::string& out) {
  AppendEscapedWithFolders<kRegText>(text, rules, out, MapUse::Skipped);
}

void AppendEscapedRegistryName(std::string_view text, const TextRules& rules, std::string& out) {
  AppendEscapedWithFolders<kRegistryText>(text, rules, out, MapUse::Skipped);
}

std::string EscapeRegistryName(std::string_view text, const TextRules& rules) {
  return Returned([&](std::string& out) { AppendEscapedRegistryName(text, rules, out); });
}

std::string EscapeRegText(std::string_view text, const TextRules& rules) {
  return Returned([&](std::string& out) { AppendEscapedRegText(text, rules, out); });
}

void AppendEscapedKeyText(std::string_view text, std::string& out, TextEncoding encoding) {
  (void)AppendEscaped<kKeyText>(text, StepOf(encoding, TextByteUpperTable(encoding)), encoding,
                                out);
}

bool RegTextIsKept(std::string_view text, const TextRules& rules) {
  if (HoldsMarked<kRegText>(text)) return false;
  if (rules.SuppressFolders) return true;
  const TextRunFacts* const sealed = rules.SealedFacts();
  return text.size() <=
         (sealed != nullptr ? sealed->bare_path_fits_above : BarePathFitsAbove(rules.folders));
}

bool KeyTextIsKept(std::string_view text) {
  return !HoldsMarked<kKeyText>(text);
}

std::string EscapeKeyText(std::string_view text, TextEncoding encoding) {
  return Returned([&](std::string& out) { AppendEscapedKeyText(text, out, encoding); });
}

}  // namespace kalvoren
