// The stage of a diff that names each uninstall entry the script writes
// (option -diff, -capture): a setup's own entry in ...\CurrentVersion\Uninstall
// points at the vendor's uninstaller and its files, which an installer made
// from the capture installs only when its author adds them. (The entries of
// Windows Installer products are noise, left out before this stage.)
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "capture/capture_stages.h"
#include "capture/installer_products.h"
#include "regfile/reading/reg_entry.h"
#include "script/text_stream.h"

namespace kalvoren {

class UninstallEntryNotes final : public RegEntrySink {
 public:
  UninstallEntryNotes(MessageStream& messages, RegEntrySink& next)
      : messages_(messages), next_(next) {}

  void BeginKey(const RegKey& key, LineLoss loss) override {
    if (UninstallEntryName(RootKeyOf(key.root), key.path)) {
      std::string name(RegRootName(key.root));
      name += '\\';
      name += key.path;
      if (named_.insert(name).second) {
        messages_.Warning("The setup's own uninstall entry is written: " + name +
                          "; it runs the vendor's uninstaller, which your installer must "
                          "install too, or leave the entry out with -x");
      }
    }
    next_.BeginKey(key, loss);
  }
  void Value(const RegValue& value, LineLoss loss) override { next_.Value(value, loss); }
  void EndKey() override { next_.EndKey(); }
  void DeleteKey(const RegKey& key, LineLoss loss) override { next_.DeleteKey(key, loss); }
  void RefuseKey(std::string_view line_name, KeyRefusal why) override {
    next_.RefuseKey(line_name, why);
  }

 private:
  MessageStream& messages_;
  RegEntrySink& next_;
  std::set<std::string> named_;
};

}  // namespace kalvoren
