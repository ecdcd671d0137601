#include "script/folder_search.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "script/text_search.h"

namespace kalvoren {
namespace {

using ByteUpperTable = std::array<unsigned char, 256>;

constexpr std::size_t kFolderCount = FolderTable::kCount;

// Upper-case forms of ASCII letters; every other byte stays as it is.
constexpr std::array<unsigned char, 256> kAsciiUpper = [] {
  std::array<unsigned char, 256> upper{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    upper[byte] = static_cast<unsigned char>(byte >= 'a' && byte <= 'z' ? byte - 0x20 : byte);
  }
  return upper;
}();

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

// The size a text that holds no backslash must exceed before a folder path
// can occur in it: only a path that does not end with one can, and the
// paths the table is given all do.
std::size_t BareFolderPathFitsAbove(const FolderTable& folders) {
  std::size_t above = SIZE_MAX;
  for (const FolderEntry& entry : folders.entries) {
    if (!entry.path.empty() && entry.path.back() != '\\') {
      above = std::min(above, entry.path.size() - 1);
    }
  }
  return above;
}

}  // namespace

FolderSearch::FolderSearch(const FolderTable& folders, TextEncoding encoding)
    : folders_(folders),
      encoding_(encoding),
      byte_upper_(TextByteUpperTable(encoding)),
      bare_path_fits_above_(BareFolderPathFitsAbove(folders)),
      probes_(ProbesOf(folders, byte_upper_ != nullptr ? *byte_upper_ : kUtf8Keys)) {
  for (std::size_t first = 0; first < kFolderCount; ++first) {
    if (AsciiSearchFindsTheSame(folders, first)) probes_.ascii_search_from |= 1U << first;
  }
}

// Replaces every occurrence of each folder path in `out` from `start` on, in
// table order, each folder working on the result of the one before. Most
// texts hold no folder path: one walk over their backslashes shows that,
// and only from the first entry that may occur on is each searched in turn.
// An entry before it does not occur and would change nothing. After a
// replacement the next walk begins where the one before could rule out
// nothing more: at its first hit, or at the first replaced occurrence,
// before which the text is as it was.
void FolderSearch::Substitute(std::string& out, std::size_t start,
                              BackslashPaths backslash_paths) const {
  const FolderTable& folders = folders_;
  const TextEncoding encoding = encoding_;
  const ByteUpperTable* const byte_upper = byte_upper_;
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
    return FirstFolderThatMayOccur(std::string_view(out).substr(start), folders, probes_, first,
                                   from, backslash_paths, keys);
  };
  FolderFound found = first_that_may_occur(0, 0);
  if (found.entry == kFolderCount) return;
  if (byte_upper == nullptr && (probes_.ascii_search_from >> found.entry & 1U) == 0) {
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

}  // namespace kalvoren
