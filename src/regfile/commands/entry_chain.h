// The stages between a REG file's reader and the end of its reading, built
// in one place for every reading a run makes: a whole file, a piece of one
// on a thread, and the BEFORE file of -diff. In order: the key witness
// (ahead of anything that leaves keys out), with a diff the stage that
// gives each key the name that says where it lives (hive_names.h), the key
// filter of -x, the diff's stage for the reading's role, for the script the
// note on each uninstall entry it writes, and the loss counter right before
// the converter, so that only what reaches the script counts.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "capture/capture_diff.h"
#include "capture/capture_stages.h"
#include "capture/diff_damage.h"
#include "capture/hive_names.h"
#include "capture/uninstall_entry_notes.h"
#include "regfile/commands/entry_witnesses.h"
#include "regfile/commands/reading_facts.h"
#include "regfile/commands/reg_entry_converter.h"
#include "regfile/reading/reg_entry.h"
#include "regfile/reading/reg_file_reader.h"
#include "script/run_context.h"
#include "script/typed_data.h"

namespace kalvoren {

// What a reading is for.
enum class ChainRole {
  Script,       // the source of the script; with a diff, only its changes go on
  BeforeIndex,  // BEFORE of -diff, into the diff's index (no converter)
  Restore,      // BEFORE again, the lines that put back what the install changed
};

class EntryChain {
 public:
  // The chain for `role` into `converter` (none for BeforeIndex), the diff's
  // stage made with `diff` when there is one (always for BeforeIndex and
  // Restore); keys are left out by `run`'s filter. With a diff, the script's
  // reading and BEFORE's index note their damage in `damage` (required
  // then), and BEFORE's index names the file in its warnings with `lead`.
  EntryChain(const RunContext& run, ChainRole role, RegEntryConverter* converter,
             CaptureDiff* diff, DamageNotes* damage = nullptr, std::string lead = {});
  EntryChain(const EntryChain&) = delete;
  EntryChain& operator=(const EntryChain&) = delete;

  // Where the reader hands its keys and values.
  [[nodiscard]] RegEntrySink& Front() { return *witness_; }
  // Called before the first key line goes on, refused or not.
  void OnFirstKey(std::function<void()> first_key) { witness_->OnFirstKey(std::move(first_key)); }
  // The text of typed data, which the file's header tells.
  void SetTypedText(DataText typed_text);

  // Whether any key line came, before the filter.
  [[nodiscard]] bool AnyKey() const { return witness_->AnyKey(); }
  // The diff's count of the deletion lines it passed over; none without one.
  [[nodiscard]] PassedOver Passed() const;
  // What the reading by `reader` through this chain tells the run's end.
  [[nodiscard]] ReadingFacts Facts(const RegFileReader& reader) const;

 private:
  RegEntryConverter* converter_;
  std::optional<LossCounter> counter_;
  std::optional<UninstallEntryNotes> entries_;
  std::optional<AfterDiffStage> after_diff_;
  std::optional<BeforeIndexer> indexer_;
  std::optional<RestoreStage> restore_;
  std::optional<KeyFilterStage> filter_;
  std::optional<HiveNamesStage> hives_;
  std::optional<KeyWitness> witness_;
};

}  // namespace kalvoren
