// Damage in a file that option -diff compares. The diff takes whatever a
// file lacks for deleted or new, so a file the registry editor cannot read
// whole would turn its damage into deletions: a line the editor skips, a
// key line it passes over with its values (a root it does not know, a path
// that begins with a backslash), a NUL character, where its reading of the
// text ends, or a last line without its line end or a UTF-16 file of an
// odd number of bytes, as a file cut short ends. The diff stops at the first such place, naming it,
// and writes nothing, unless the run is told to go on (option -ignore-damage).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/text.h"
#include "regfile/reading/reg_entry.h"
#include "regfile/reading/reg_file_reader.h"
#include "regfile/reading/skipped_lines.h"

namespace kalvoren {

// The option that lets a diff go on over damage.
inline constexpr std::string_view kIgnoreDamageOption = "-ignore-damage";

// What a reading met, in the order it met it: the reader notes the lines
// it skips, and the stages tell the key lines it refused.
class DamageNotes {
 public:
  explicit DamageNotes(const SkippedLines& skipped) : skipped_(skipped) {}

  // A key line the script cannot follow; only those the editor passes over
  // with their values are damage.
  void KeyRefused(std::string_view line_name, KeyRefusal why);

  // After the reading: the first damage named ("a malformed value line:
  // "..."", "a NUL character, ..."); empty when the file was read whole.
  [[nodiscard]] std::string First(const RegFileReader& reader, TextEncoding text) const;

 private:
  const SkippedLines& skipped_;
  std::string refused_;         // the first refused key line, named
  bool refused_first_ = false;  // it came before any skipped line
};

// The error for the damaged file `file` (such as `the source "after.reg"`),
// whose first damage is `first`.
[[nodiscard]] std::string DamageError(std::string_view file, std::string_view first);

// Thrown when the source of a diff is damaged, with the error: the run ends
// with exit 9, and neither output takes its target's place.
class DamagedSource : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kalvoren
