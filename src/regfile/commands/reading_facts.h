// What the reading of a REG file tells the run's end, in one place: the
// facts its stages note, how the facts of two pieces read one after the
// other make those of their whole, and the warnings they give after the
// end banner. A new fact is a field here, its line in Append and its
// warning in WriteReadingWarnings, EntryChain::Facts gathering it; its test
// is a row of the table of what crosses pieces in piece_conversion_test.
#pragma once

#include <cstddef>
#include <exception>
#include <string>

#include "capture/capture_stages.h"
#include "regfile/reading/reg_header_check.h"
#include "regfile/reading/skipped_lines.h"
#include "script/character_losses.h"
#include "script/run_context.h"
#include "script/value_notes.h"

namespace kalvoren {

// Where the notes on key names of a later reading come from, when it is
// appended: converted after the readings before it (so its notes are the
// whole run's), or from a fresh start.
enum class KeyNamesFrom { AfterEarlier, FreshStart };

struct ReadingFacts {
  CharacterLosses losses;
  SkippedLines skipped;
  KeyNameNotes key_names;  // as the reading left them
  // The last key opened or deleted; empty when there was none.
  std::string last_key;
  bool any_key = false;  // a key line came, refused or not
  bool saw_wow64_keys = false;
  bool ended_at_nul = false;
  bool ended_in_line = false;
  bool odd_byte_count = false;
  // The shell context's warning of keys named under both roots (a run in
  // pieces sets it from the notes of all its pieces), and the diff's count
  // of deletion lines it passed over (a run with a diff is never converted
  // in pieces, so a whole reading gives it).
  std::string merged_keys_warning;
  PassedOver passed;
  // A failure of the reading (a read, memory) after what came before it was
  // written, as a whole-file run throws it.
  std::exception_ptr failure;

  // Takes on the facts of `later`, read after these from where they ended:
  // the counts and the lines skipped add up, the rest is the later one's.
  // A failure is not taken on: its reader throws it.
  void Append(const ReadingFacts& later, KeyNamesFrom key_names_from);
};

// The warnings the facts of a whole reading give, for a file whose first
// bytes showed `header`, in the order they come after the end banner; the
// run's notes on lost types come between.
void WriteReadingWarnings(const RunContext& run, const ReadingFacts& facts,
                          RegHeaderFinding header);

}  // namespace kalvoren
