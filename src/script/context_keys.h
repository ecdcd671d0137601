// With the shell context (option -shctx) the keys of HKEY_CURRENT_USER and
// HKEY_LOCAL_MACHINE are written with one root, SHCTX, so a path that a REG
// file names under both becomes one key. This notes the paths named under
// either and counts those named under both, for one warning at the end of
// the conversion. Paths are compared as the registry compares them, without
// regard to case; each distinct path is held as a hash of 62 bits (eight
// bytes, in a table at most half full), so memory grows with the distinct
// keys, not with their text. Two paths whose hashes collide would count as
// one; with 62 bits that takes billions of distinct keys to be likely.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"
#include "script/registry_view.h"

namespace kalvoren {

class MergedContextKeys {
 public:
  explicit MergedContextKeys(TextEncoding text) : text_(text) {}

  // The key `path` (as the file spells it, below its root) of `hive`; keys
  // of other hives are not noted.
  void Note(ContextHive hive, std::string_view path);

  // From here on, appends to `log` each note that changes what is noted (a
  // path's first note under a hive), so that notes taken apart (a piece of
  // a file converted on a thread of its own) can be replayed in order into
  // the notes of the whole run; null stops it.
  void LogNewNotes(std::string* log) { log_ = log; }
  // Notes again what a log of LogNewNotes holds, in its order.
  void Replay(std::string_view log);

  // The paths named under both roots.
  [[nodiscard]] std::size_t Merged() const { return merged_; }
  // The warning, naming the first such path; empty text when there is none.
  [[nodiscard]] std::string Warning() const;

 private:
  [[nodiscard]] std::uint64_t FoldedHash(std::string_view path);

  TextEncoding text_;
  std::vector<std::uint64_t> slots_;  // 0: empty; else the hash, its low two bits the hives
  std::size_t used_ = 0;
  std::size_t merged_ = 0;
  std::string first_;
  std::string* log_ = nullptr;
  std::string folded_;  // the folded form of the path being noted
};

}  // namespace kalvoren
