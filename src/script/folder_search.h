// The special-folder search: the paths of well-known folders found in
// escaped text, without regard to case, and replaced by the NSIS variables
// for the same folders, each folder in table order on the text the one
// before it left. Most texts hold no folder path: one walk over a text's
// backslashes shows that, and only from the first folder that may occur on
// is each searched in turn.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/text.h"
#include "script/text_rules.h"

namespace kalvoren {

// Whether a path ending with a backslash can occur at all: upper-casing maps
// no other byte to a backslash, so such a path never occurs in a text that
// had none before any folder was substituted.
enum class BackslashPaths { Searched, Skipped };

// The folder paths that end with a backslash, as the search tests them at
// each backslash of a text, in table order. The search starts at some table
// index and takes the entries from it on; for each index the table keeps the
// first probe of such an entry, the shortest of their paths and a 64-bit
// mask of the hashes of the two bytes before each path's final backslash
// (all bits for a path too short to have two), so that a backslash whose two
// bytes before it hash to no bit ends none of them.
struct FolderProbes {
  struct Probe {
    std::size_t entry;
    std::size_t size;  // of the path
  };
  std::array<Probe, FolderTable::kCount> probes{};
  std::size_t count = 0;
  std::array<std::size_t, FolderTable::kCount + 1> first_probe{};
  std::array<std::size_t, FolderTable::kCount + 1> shortest{};
  std::array<std::uint64_t, FolderTable::kCount + 1> endings{};
  // One bit for each entry whose path does not end with a backslash.
  unsigned bare = 0;
  // One bit for each table index from which on the UTF-8 text may be
  // searched byte by byte through the ASCII case mapping.
  unsigned ascii_search_from = 0;
};

// The search for one folder table in one run's text, with what every text's
// search would otherwise work out again: the text's byte case mapping, the
// shortest text a path without a final backslash fits in, and the probes.
class FolderSearch {
 public:
  FolderSearch(const FolderTable& folders, TextEncoding encoding);

  // The run's byte case mapping, or null when it has none (UTF-8, or a
  // double-byte code page).
  [[nodiscard]] const std::array<unsigned char, 256>* ByteUpper() const { return byte_upper_; }
  // The size a text that holds no backslash must exceed before a folder path
  // can occur in it (SIZE_MAX when every path ends with one, as discovered
  // paths do).
  [[nodiscard]] std::size_t BarePathFitsAbove() const { return bare_path_fits_above_; }

  // Replaces every occurrence of each folder path in `out` from `start` on.
  void Substitute(std::string& out, std::size_t start, BackslashPaths backslash_paths) const;

 private:
  FolderTable folders_;
  TextEncoding encoding_;
  const std::array<unsigned char, 256>* byte_upper_;
  std::size_t bare_path_fits_above_;
  FolderProbes probes_;
};

}  // namespace kalvoren
