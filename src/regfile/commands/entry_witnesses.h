// The stages that stand between the reader of a REG file and its converter
// to note what passes: the characters lost on the way (LossCounter), and
// whether any key came and which was the last (KeyWitness).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "regfile/commands/reg_entry_converter.h"
#include "regfile/reading/reg_entry.h"
#include "script/character_losses.h"

namespace kalvoren {

// Counts the keys and values that lost a character on their way to the
// converter: in the decoder (the reader tells which lines) or in the typed
// text the converter decodes itself. It stands right before the converter,
// so only what reaches the script counts.
class LossCounter final : public RegEntrySink {
 public:
  explicit LossCounter(RegEntryConverter& converter) : converter_(converter) {}

  void BeginKey(const RegKey& key, LineLoss loss) override {
    Count(loss);
    converter_.BeginKey(key, loss);
  }
  void Value(const RegValue& value, LineLoss loss) override {
    const std::size_t typed = converter_.LostTypedValues();
    converter_.Value(value, loss);
    if (loss == LineLoss::Lost || converter_.LostTypedValues() != typed) ++losses_.values;
  }
  void EndKey() override { converter_.EndKey(); }
  void DeleteKey(const RegKey& key, LineLoss loss) override {
    Count(loss);
    converter_.DeleteKey(key, loss);
  }
  void RefuseKey(std::string_view line_name, KeyRefusal why) override {
    converter_.RefuseKey(line_name, why);
  }

  [[nodiscard]] const CharacterLosses& Losses() const { return losses_; }

 private:
  void Count(LineLoss loss) {
    if (loss == LineLoss::Lost) ++losses_.keys;
  }

  RegEntryConverter& converter_;
  CharacterLosses losses_;
};

// Notes whether any key line came, which tells whether this was a REG file
// (the first one calls `first_key` before anything of it is written), ahead
// of the stages that may leave keys out; when stages follow, it also keeps
// the last key for the warning about a file cut short, which the converter
// need not have seen.
class KeyWitness final : public RegEntrySink {
 public:
  KeyWitness(RegEntrySink& next, bool records) : next_(next), records_(records) {}

  void OnFirstKey(std::function<void()> first_key) { first_key_ = std::move(first_key); }

  void BeginKey(const RegKey& key, LineLoss loss) override {
    NoteKey();
    if (records_) Record(key);
    next_.BeginKey(key, loss);
  }
  void Value(const RegValue& value, LineLoss loss) override { next_.Value(value, loss); }
  void EndKey() override { next_.EndKey(); }
  void DeleteKey(const RegKey& key, LineLoss loss) override {
    NoteKey();
    if (records_) Record(key);
    next_.DeleteKey(key, loss);
  }
  void RefuseKey(std::string_view line_name, KeyRefusal why) override {
    NoteKey();
    next_.RefuseKey(line_name, why);
  }

  [[nodiscard]] bool AnyKey() const { return any_key_; }
  [[nodiscard]] bool Records() const { return records_; }
  [[nodiscard]] const std::string& LastKey() const { return last_key_; }

 private:
  void NoteKey() {
    if (any_key_) return;
    any_key_ = true;
    if (first_key_) first_key_();
  }
  void Record(const RegKey& key) {
    last_key_.assign(RegRootName(key.root));
    last_key_ += '\\';
    last_key_ += key.path;
  }

  RegEntrySink& next_;
  bool records_;
  bool any_key_ = false;
  std::function<void()> first_key_;
  std::string last_key_;
};

}  // namespace kalvoren
