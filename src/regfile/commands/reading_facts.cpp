#include "regfile/commands/reading_facts.h"

#include "script/registry_view.h"

namespace kalvoren {
namespace {

// The file's last line has no line end: a download or copy cut short ends
// so, and its last value may be cut in the middle.
std::string CutShortWarning(const std::string& last_key) {
  std::string warning = "The file may be cut short: its last line has no line end";
  if (!last_key.empty()) {
    warning += " (the last key is ";
    warning += last_key;
    warning += ')';
  }
  return warning;
}

constexpr std::string_view kWow64Keys =
    "The REG file comes from a 64-bit registry (it holds WOW6432Node keys): "
    "use -64 to keep its keys in their registry views";

}  // namespace

void ReadingFacts::Append(const ReadingFacts& later, KeyNamesFrom key_names_from) {
  losses.keys += later.losses.keys;
  losses.values += later.losses.values;
  skipped.Append(later.skipped);
  if (key_names_from == KeyNamesFrom::AfterEarlier) {
    key_names = later.key_names;
  } else {
    key_names.Continue(later.key_names);
  }
  if (!later.last_key.empty()) last_key = later.last_key;
  any_key = any_key || later.any_key;
  saw_wow64_keys = saw_wow64_keys || later.saw_wow64_keys;
  ended_at_nul = later.ended_at_nul;
  ended_in_line = later.ended_in_line;
  odd_byte_count = later.odd_byte_count;
  if (merged_keys_warning.empty()) merged_keys_warning = later.merged_keys_warning;
  passed.deletions += later.passed.deletions;
}

void WriteReadingWarnings(const RunContext& run, const ReadingFacts& facts,
                          RegHeaderFinding header) {
  const std::string header_warning = HeaderWarning(header);
  if (!header_warning.empty()) run.messages.Warning(header_warning);
  if (facts.odd_byte_count) {
    run.messages.Warning("The UTF-16 file has an odd number of bytes: its last byte was not read");
  }
  // Only a file that held a key can have lost part of one.
  if (facts.ended_in_line && facts.any_key) run.messages.Warning(CutShortWarning(facts.last_key));
  WriteCharacterLossWarning(run.messages, facts.losses);
  for (const std::string& line : facts.skipped.Warnings(run.text.text)) {
    run.messages.Warning(line);
  }
  run.type_losses.WriteWarning(run.messages);
  // With -64 those keys already go to the views they came from.
  if (run.view == RegistryView::Default && facts.saw_wow64_keys) run.messages.Warning(kWow64Keys);
  if (!facts.merged_keys_warning.empty()) run.messages.Warning(facts.merged_keys_warning);
  if (run.capture != nullptr) WritePassedOverWarning(run.messages, "the source", facts.passed);
}

}  // namespace kalvoren
