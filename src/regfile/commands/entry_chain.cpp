#include "regfile/commands/entry_chain.h"

namespace kalvoren {

EntryChain::EntryChain(const RunContext& run, ChainRole role, RegEntryConverter* converter,
                       CaptureDiff* diff, DamageNotes* damage, std::string lead)
    : converter_(converter) {
  // Built from the end to the front, each stage handing on to the one
  // built before it.
  RegEntrySink* front = nullptr;
  if (converter_ != nullptr) front = &counter_.emplace(*converter_);
  const RegEntrySink* const counter = front;
  const TextEncoding text = run.text.text;
  switch (role) {
    case ChainRole::Script:
      if (diff != nullptr) {
        front = &entries_.emplace(run.messages, *front);
        front = &after_diff_.emplace(*diff, text, *front, *damage);
      }
      break;
    case ChainRole::BeforeIndex:
      front = &indexer_.emplace(*diff, text, run.messages, std::move(lead), *damage);
      break;
    case ChainRole::Restore: front = &restore_.emplace(*diff, text, *front); break;
  }
  if (run.filter != nullptr && !run.filter->Empty()) {
    // Reading BEFORE for the index, the filter tells the diff the keys above
    // those it leaves out, which the diff then never deletes whole.
    CaptureDiff* const left_out_into = role == ChainRole::BeforeIndex ? diff : nullptr;
    front = &filter_.emplace(*run.filter, *front, text, left_out_into);
  }
  if (diff != nullptr) {
    // Only the source's reading warns of the keys it passes over.
    MessageStream* const messages = role == ChainRole::Script ? &run.messages : nullptr;
    front = &hives_.emplace(diff->Hives(), *front, messages);
  }
  // With stages between it and the converter, the witness keeps the last
  // key itself: the converter need not have seen it.
  witness_.emplace(*front, front != counter);
}

void EntryChain::SetTypedText(DataText typed_text) {
  if (converter_ != nullptr) converter_->SetTypedText(typed_text);
  if (after_diff_) after_diff_->SetTypedText(typed_text);
  if (indexer_) indexer_->SetTypedText(typed_text);
}

PassedOver EntryChain::Passed() const {
  if (after_diff_) return after_diff_->Passed();
  if (indexer_) return indexer_->Passed();
  return {};
}

ReadingFacts EntryChain::Facts(const RegFileReader& reader) const {
  ReadingFacts facts;
  facts.skipped = reader.Skipped();
  facts.ended_at_nul = reader.EndedAtNul();
  facts.ended_in_line = reader.EndedInLine();
  facts.odd_byte_count = reader.OddByteCount();
  facts.any_key = witness_->AnyKey();
  if (witness_->Records()) facts.last_key = witness_->LastKey();
  if (counter_) facts.losses = counter_->Losses();
  if (converter_ != nullptr) {
    facts.key_names = converter_->KeyNames();
    if (!witness_->Records()) facts.last_key = converter_->LastKey();
    facts.saw_wow64_keys = converter_->SawWow64Keys();
    facts.merged_keys_warning = converter_->MergedKeys().Warning();
  }
  facts.passed = Passed();
  return facts;
}

}  // namespace kalvoren
