// The stages a REG file's keys and values pass through between the reader
// and the converter when a run leaves keys out (option -x, the noise of
// option -diff) or compares states (option -diff), and the sink that reads
// the earlier state into the diff. Each stage hands what it lets through to
// the next sink, unchanged.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "capture/capture_diff.h"
#include "capture/diff_damage.h"
#include "capture/key_filter.h"
#include "platform/registry.h"
#include "regfile/reading/reg_entry.h"
#include "script/text_stream.h"
#include "script/typed_data.h"

namespace kalvoren {

[[nodiscard]] RootKey RootKeyOf(RegRoot root);

// Leaves out the keys the filter names, with their values. Reading BEFORE
// for a diff, it tells `left_out_into` the key above each key it leaves out
// whose parent it keeps, so that the diff never deletes that key whole.
class KeyFilterStage final : public RegEntrySink {
 public:
  KeyFilterStage(const KeyFilter& filter, RegEntrySink& next, TextEncoding encoding,
                 CaptureDiff* left_out_into = nullptr)
      : filter_(filter), next_(next), encoding_(encoding), left_out_into_(left_out_into) {}

  void BeginKey(const RegKey& key, LineLoss loss) override;
  void Value(const RegValue& value, LineLoss loss) override;
  void EndKey() override;
  void DeleteKey(const RegKey& key, LineLoss loss) override;
  void RefuseKey(std::string_view line_name, KeyRefusal why) override;

 private:
  const KeyFilter& filter_;
  RegEntrySink& next_;
  TextEncoding encoding_;
  CaptureDiff* left_out_into_;
  bool passing_ = false;  // the open key goes on
  // The top of the last tree left out, whose keys above are marked: the
  // keys below it, which most often follow it, need no marking again.
  std::optional<RootKey> top_root_;
  std::string top_;
};

// What the diff's stages count of the lines they pass over.
struct PassedOver {
  std::size_t deletions = 0;  // key and value deletions
};

// The warning that deletion lines of the file `role` names counted for
// nothing; nothing when there were none.
void WritePassedOverWarning(MessageStream& messages, std::string_view role,
                            const PassedOver& passed);

// The value's name as the registry holds it.
void StoredName(const RegValue& value, TextEncoding encoding, std::string& name);

// BEFORE into the diff: each key, and each value with its stored digest.
// A key line the script cannot follow is warned of with `lead`, which names
// the file, and noted in `damage`.
class BeforeIndexer final : public RegEntrySink {
 public:
  BeforeIndexer(CaptureDiff& diff, TextEncoding encoding, MessageStream& messages, std::string lead,
                DamageNotes& damage)
      : diff_(diff),
        encoding_(encoding),
        messages_(messages),
        lead_(std::move(lead)),
        damage_(damage) {}
  void SetTypedText(DataText typed_text) { typed_text_ = typed_text; }

  void BeginKey(const RegKey& key, LineLoss loss) override;
  void Value(const RegValue& value, LineLoss loss) override;
  void EndKey() override { in_key_ = false; }
  void DeleteKey(const RegKey&, LineLoss) override { ++passed_.deletions; }
  void RefuseKey(std::string_view line_name, KeyRefusal why) override;

  [[nodiscard]] const PassedOver& Passed() const { return passed_; }

 private:
  CaptureDiff& diff_;
  TextEncoding encoding_;
  MessageStream& messages_;
  std::string lead_;
  DamageNotes& damage_;
  DataText typed_text_ = DataText::Ansi;
  bool in_key_ = false;
  bool key_lost_ = false;  // the key line lost a character
  std::string name_;
  PassedOver passed_;
};

// AFTER: hands on only the keys and values the diff writes. A key is handed
// on when its first value is, or, when it is new and no value of it is, at
// its end, as an empty key. Key lines the script cannot follow are noted in
// `damage`.
class AfterDiffStage final : public RegEntrySink {
 public:
  AfterDiffStage(CaptureDiff& diff, TextEncoding encoding, RegEntrySink& next, DamageNotes& damage)
      : diff_(diff), encoding_(encoding), next_(next), damage_(damage) {}
  void SetTypedText(DataText typed_text) { typed_text_ = typed_text; }

  void BeginKey(const RegKey& key, LineLoss loss) override;
  void Value(const RegValue& value, LineLoss loss) override;
  void EndKey() override;
  void DeleteKey(const RegKey&, LineLoss) override { ++passed_.deletions; }
  void RefuseKey(std::string_view line_name, KeyRefusal why) override;

  [[nodiscard]] const PassedOver& Passed() const { return passed_; }

 private:
  void HandOnKey();

  CaptureDiff& diff_;
  TextEncoding encoding_;
  RegEntrySink& next_;
  DamageNotes& damage_;
  DataText typed_text_ = DataText::Ansi;
  bool in_key_ = false;
  bool handed_on_ = false;  // the open key went to the next sink
  bool new_key_ = false;
  RegRoot root_ = RegRoot::CurrentUser;
  std::string path_;
  LineLoss key_loss_ = LineLoss::Kept;
  std::string name_;
  PassedOver passed_;
};

// BEFORE read again for the uninstall file: hands on each key the install
// deleted with all its lines, and of each key it kept the lines of the
// values it changed or deleted.
class RestoreStage final : public RegEntrySink {
 public:
  RestoreStage(CaptureDiff& diff, TextEncoding encoding, RegEntrySink& next)
      : diff_(diff), encoding_(encoding), next_(next) {}

  void BeginKey(const RegKey& key, LineLoss loss) override;
  void Value(const RegValue& value, LineLoss loss) override;
  void EndKey() override;
  void DeleteKey(const RegKey&, LineLoss) override {}
  void RefuseKey(std::string_view, KeyRefusal) override {
    restore_ = CaptureDiff::Restore::Nothing;
  }

 private:
  CaptureDiff& diff_;
  TextEncoding encoding_;
  RegEntrySink& next_;
  CaptureDiff::Restore restore_ = CaptureDiff::Restore::Nothing;
  bool handed_on_ = false;
  RegRoot root_ = RegRoot::CurrentUser;
  std::string path_;
  LineLoss key_loss_ = LineLoss::Kept;
  std::string name_;
};

}  // namespace kalvoren
