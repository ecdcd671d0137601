// Option -diff (and -capture) of a REG file: the names a key is compared
// and written under, the one that says where it lives, whichever root a
// file lists it under. A plain conversion, and a diff of a live key, write
// every key under the root it was read from.
//  - A user's hive, HKEY_USERS\S-1-5-21-..., is HKEY_CURRENT_USER (a
//    whole-registry export of Wine's registry editor lists the current
//    user only there), and the user's classes, HKEY_USERS\S-1-5-21-..._Classes,
//    are HKEY_CURRENT_USER\Software\Classes; .DEFAULT and the service
//    accounts' hives (S-1-5-18, -19, -20) stay where they are. When BEFORE
//    holds HKEY_CURRENT_USER itself, the user's hive is the same keys again
//    (Windows' own whole export holds both) and is passed over.
//  - HKEY_CLASSES_ROOT, the merged view of the machine's and the user's
//    classes, is passed over when BEFORE holds either of those keys.
//  - HKEY_CURRENT_CONFIG is the key "Hardware Profiles\Current" of
//    HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet, and is passed over when
//    BEFORE holds that key.
// A key whose name lost a character to the code page (a UTF-16 file read
// without -utf8) is passed over too: an installer in the code page could
// only write it under another name, "?" in place of each such character,
// and what it held cannot be compared.
#pragma once

#include <string>
#include <string_view>

#include "capture/hive_facts.h"
#include "platform/file_system.h"
#include "regfile/reading/reg_entry.h"
#include "script/run_context.h"
#include "script/text_stream.h"

namespace kalvoren {

// Notes which of the keys above a file holds.
class HiveFactsSink final : public RegEntrySink {
 public:
  void BeginKey(const RegKey& key, LineLoss) override { Note(key); }
  void Value(const RegValue&, LineLoss) override {}
  void EndKey() override {}
  void DeleteKey(const RegKey&, LineLoss) override {}
  void RefuseKey(std::string_view, KeyRefusal) override {}

  [[nodiscard]] const HiveFacts& Facts() const { return facts_; }

 private:
  void Note(const RegKey& key);
  HiveFacts facts_;
};

// Reads the REG file at `path` for its facts; a file that cannot be read
// has none (its reading for the index tells why).
[[nodiscard]] HiveFacts ScanHiveFacts(const RunContext& run, FileSystem& files,
                                      const std::string& path);

// Hands on each key under the name above, or passes it over with its values.
// With `messages`, each key passed over for its name's lost characters is
// named in a warning.
class HiveNamesStage final : public RegEntrySink {
 public:
  HiveNamesStage(const HiveFacts& facts, RegEntrySink& next, MessageStream* messages = nullptr)
      : facts_(facts), next_(next), messages_(messages) {}

  void BeginKey(const RegKey& key, LineLoss loss) override;
  void Value(const RegValue& value, LineLoss loss) override {
    if (passing_) next_.Value(value, loss);
  }
  void EndKey() override {
    if (passing_) next_.EndKey();
    passing_ = false;
  }
  void DeleteKey(const RegKey& key, LineLoss loss) override;
  void RefuseKey(std::string_view line_name, KeyRefusal why) override {
    passing_ = false;
    next_.RefuseKey(line_name, why);
  }
  void PassOverRoot() override { next_.PassOverRoot(); }

 private:
  // The key's name to hand on, in `renamed_`; false when it is passed over.
  [[nodiscard]] bool Rename(const RegKey& key);

  // Whether the key passes although its line lost a character; the
  // warning when it does not.
  [[nodiscard]] bool Spelled(const RegKey& key, LineLoss loss);

  const HiveFacts& facts_;
  RegEntrySink& next_;
  MessageStream* messages_;
  bool passing_ = false;
  std::string path_;
  RegKey renamed_{RegRoot::CurrentUser, {}};
};

}  // namespace kalvoren
