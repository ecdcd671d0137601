#include "capture/diff_damage.h"

namespace kalvoren {

void DamageNotes::KeyRefused(std::string_view line_name, KeyRefusal why) {
  // A root alone is written into by the editor and a root's deletion is
  // refused by it: neither hides a key of the file.
  if (why != KeyRefusal::InvalidRoot && why != KeyRefusal::PathWithBackslash) return;
  if (!refused_.empty()) return;
  refused_first_ = !skipped_.Any();
  refused_ = "a key line the registry editor passes over with its values: [";
  refused_ += line_name;
  refused_ += ']';
}

std::string DamageNotes::First(const RegFileReader& reader, TextEncoding text) const {
  if (!refused_.empty() && refused_first_) return refused_;
  // A refused key line that came later is named after the skipped line.
  if (skipped_.Any()) return skipped_.FirstOfAll(text);
  // Whatever came before a NUL or a last line was read; these end the text.
  if (reader.EndedAtNul()) return "a NUL character, where the registry editor's reading ends";
  if (reader.EndedInLine()) return "its last line has no line end, as a file cut short ends";
  // A UTF-16 file cut right after a line end still shows it in its length.
  if (reader.OddByteCount()) return "an odd number of bytes, as a UTF-16 file cut short has";
  return {};
}

std::string DamageError(std::string_view file, std::string_view first) {
  std::string error(file);
  error += " is damaged, at ";
  error += first;
  error += ": -diff would take what the damage hides for changes, and wrote nothing; give ";
  error += kIgnoreDamageOption;
  error += " to compare what can be read";
  return error;
}

}  // namespace kalvoren
