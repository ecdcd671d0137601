// Option -diff: the script holds only what turns an earlier state of the
// registry (BEFORE, a REG file) into the source (AFTER), and the uninstall
// file puts BEFORE back. BEFORE is read first into the index (keys, value
// names, each value's type and digest); AFTER then streams through the
// converter, which asks before each key and value whether it is to be
// written. Keys and names are compared without regard to case, values by
// type and stored bytes.
//  - A value new in AFTER, or whose type or bytes differ, is written; one
//    the same in both is not. A value AFTER names twice is written again
//    once an earlier line of it was.
//  - A key new in AFTER is created (with its values, or empty); a key in
//    both writes nothing of its own.
//  - At the end of the script, each value of BEFORE that AFTER lacks in a
//    key that AFTER names is deleted, and each key of BEFORE that AFTER lacks
//    is deleted with one DeleteRegKey for the topmost such key. When that
//    deletes more than half of BEFORE's keys or values, a warning says so
//    with the counts: the source may hold less than BEFORE was exported
//    from.
// A key the run leaves out (-x, the noise list) survives the install: a
// key of BEFORE above it that AFTER lacks is not deleted whole but emptied,
// its values and its other subkeys deleted, and put back so by the
// uninstall file.
// A key counts as in a state when that state names it or a key below it;
// but only keys at or below a key either state names take part (keys above
// both exports are never created nor deleted). Deletion lines in either
// file count for nothing: a file names what is there.
//
// The uninstall file: DeleteRegValue for each value the install added,
// DeleteRegKey /ifempty for each key it created, each before its parents;
// then BEFORE is read again, and the lines of each value the install
// changed or deleted, and of each key it deleted with everything in it, are
// written as the script would write them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/digest.h"
#include "capture/capture_index.h"
#include "capture/hive_facts.h"
#include "capture/stored_bytes.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "script/run_context.h"
#include "script/text_stream.h"

namespace kalvoren {

class CaptureDiff {
 public:
  explicit CaptureDiff(TextEncoding encoding) : index_(encoding) {}

  // BEFORE: a key it names, then its values. A value whose digest is not
  // known (a character of its line was lost) never equals another.
  void BeforeKey(RootKey root, std::string_view path);
  void BeforeValue(std::string_view name, const std::optional<StoredDigest>& stored);
  // BEFORE: a key the run leaves out lies right below the key `path`, which
  // it does not leave out: that key and the keys above it are never
  // deleted whole.
  void BeforeKeyLeftOut(RootKey root, std::string_view path);

  // AFTER: a key it names, and whether BEFORE had it; then its values, and
  // whether each is to be written.
  enum class KeyState { New, Existing };
  KeyState AfterKey(RootKey root, std::string_view path);
  [[nodiscard]] bool AfterValue(std::string_view name, const std::optional<StoredDigest>& stored);

  // The end of AFTER: the deletions at the end of the script.
  void WriteDeletions(const RunContext& run, ScriptStream& out);
  // The first part of the uninstall file: what the install added.
  void WriteRemovals(const RunContext& run, ScriptStream& out);

  // BEFORE read again: what of a key's lines the uninstall file writes.
  enum class Restore { Nothing, ChangedValues, Everything };
  Restore RestoreKey(RootKey root, std::string_view path);
  // Under ChangedValues: whether the value's lines are written.
  [[nodiscard]] bool RestoresValue(std::string_view name);

  // The digest of BEFORE's bytes as the index read them, which the second
  // reading for the uninstall file must find again.
  void KeepBeforeBytes(const Digest& digest) { before_bytes_ = digest; }
  [[nodiscard]] const Digest& BeforeBytes() const { return before_bytes_; }

  // Whether damage in either file stops the diff (see
  // regfile/diff_damage.h); option -ignore-damage lets it go on.
  enum class Damage { Stops, Ignored };
  void SetDamage(Damage damage) { damage_ = damage; }
  [[nodiscard]] Damage OnDamage() const { return damage_; }

  // The lines the diff writes itself name `root` as `spelling` (a live
  // source's root as typed), instead of its long name.
  void SpellRoot(RootKey root, std::string spelling);

  // Which keys BEFORE holds under two names (see hive_facts.h): set before
  // BEFORE is indexed, read by the readings of both files.
  [[nodiscard]] HiveFacts& Hives() { return hives_; }

 private:
  // Works out which keys take part, and which of those the install deletes
  // or creates; once, at the end of AFTER (or of what was read of it).
  void Settle();
  [[nodiscard]] bool Deleted(std::uint32_t node) const;
  // A key AFTER lacks that holds a key left out: emptied, not deleted.
  [[nodiscard]] bool Emptied(std::uint32_t node) const;
  [[nodiscard]] bool Created(std::uint32_t node) const;

  CaptureIndex index_;
  std::vector<std::pair<RootKey, std::string>> root_spellings_;
  std::uint32_t key_ = CaptureIndex::kNone;  // the key whose values come
  bool settled_ = false;
  HiveFacts hives_;
  Damage damage_ = Damage::Stops;
  Digest before_bytes_;
};

}  // namespace kalvoren
