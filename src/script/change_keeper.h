// What the script writer tells a listener before a line changes the
// registry, so that the installer can keep what was there first (option
// -backup, script/install_backup.h). The forms call these before their
// first line; a form made of other forms calls them before it chooses
// between them, and the inner forms' calls for the same value then add
// nothing. A stream with no keeper is told nothing.
#pragma once

#include <string_view>

namespace kalvoren {

class ScriptStream;

class ChangeKeeper {
 public:
  virtual ~ChangeKeeper() = default;
  // The begin banner was written.
  virtual void ScriptBegun(ScriptStream& out) = 0;
  // A line is about to write or delete the value `name` (escaped, without
  // quotes) of `key` (escaped) under `root`, as the line names them.
  virtual void BeforeValue(ScriptStream& out, std::string_view root, std::string_view key,
                           std::string_view name) = 0;
  // A line is about to create `key` without writing a value of it.
  virtual void BeforeKey(ScriptStream& out, std::string_view root, std::string_view key) = 0;
  // A line is about to delete `key` and every key below it.
  virtual void BeforeKeyDeletion(ScriptStream& out, std::string_view root,
                                 std::string_view key) = 0;
};

// The calls the forms make; nothing without a keeper.
void KeepBeforeValue(ScriptStream& out, std::string_view root, std::string_view key,
                     std::string_view name);
void KeepBeforeKey(ScriptStream& out, std::string_view root, std::string_view key);
void KeepBeforeKeyDeletion(ScriptStream& out, std::string_view root, std::string_view key);

}  // namespace kalvoren
