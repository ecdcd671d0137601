// The install-time backup of option -backup NAME. As the script's keeper
// (script/change_keeper.h) it writes, before each line that changes the
// registry, a line that keeps what was there first, and it notes each such
// change in the order the script makes them; the uninstall file then puts
// everything back from the backup, the last change first.
//
// Where the backup lives: below "Software\Kalvoren\Backup\NAME" of
// HKEY_CURRENT_USER for the keys of HKEY_CURRENT_USER, of the shell context
// for those of SHCTX, and of HKEY_LOCAL_MACHINE for every other root, in the
// registry view the script writes (the 64-bit one with -64 on 64-bit
// Windows). Below it:
//  - Values\ROOT\KEY holds each kept value under its own name, with its type
//    and bytes as they were; Absent\ROOT\KEY a value of no data for each
//    value that was not there;
//  - Created\ROOT has a value named by the path of each key that did not
//    exist before the install wrote into it;
//  - Trees\DIGEST\Tree holds a copy of a key tree that the script deletes;
//    Trees\DIGEST without Tree says the key did not exist. DIGEST is the
//    digest of the root and the key's path, letters folded to capitals.
// An entry is made only when none exists: an install of the same script
// again, or of an update that writes the same values, keeps the state from
// before the first install.
//
// The lines run through the System plug-in, whose wide registry functions
// copy every type and size exactly in both kinds of installer.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "script/change_keeper.h"
#include "script/registry_view.h"
#include "script/text_stream.h"

namespace kalvoren {

// True for a backup name: one or more letters, digits, blanks, ".", "-"
// and "_".
[[nodiscard]] bool IsBackupName(std::string_view name);

class InstallBackup final : public ChangeKeeper {
 public:
  InstallBackup(std::string name, RegistryView view);

  void ScriptBegun(ScriptStream& out) override;
  void BeforeValue(ScriptStream& out, std::string_view root, std::string_view key,
                   std::string_view name) override;
  void BeforeKey(ScriptStream& out, std::string_view root, std::string_view key) override;
  void BeforeKeyDeletion(ScriptStream& out, std::string_view root, std::string_view key) override;

  // The uninstall file: begin banner, the NSIS version check, the macros;
  // where a backup of this name exists, every change undone, the last
  // first, every key the install created and now empty deleted, and the
  // backup deleted; where none exists, the lines `without` writes (the
  // uninstall file the run writes without -backup, which must begin with
  // the begin banner and the version check and end with the end banner).
  void WriteUninstall(ScriptStream& out, const std::function<void(ScriptStream&)>& without) const;

  // The bytes the record of changes holds.
  [[nodiscard]] std::size_t BytesHeld() const;

 private:
  enum class Change : unsigned char { Value, Key, Tree };
  struct Entry {
    Change change;
    std::string root;
    std::string key;
    std::string name;  // of a value
  };

  void CheckKey(ScriptStream& out, std::string_view root, std::string_view key);
  // Stops makensis when its strings cannot hold the backup's keys for `key`.
  void GuardKeyLength(ScriptStream& out, std::string_view root, std::string_view key) const;
  [[nodiscard]] std::string_view ViewWord() const;

  std::string name_;
  RegistryView view_;
  std::vector<Entry> entries_;
  // The homes of the backup the script uses ("HKCU", "HKLM", "SHCTX").
  std::vector<std::string> homes_;
};

}  // namespace kalvoren
