// What the script writer tells a listener about the lines it writes, so that
// a record of the script can be kept beside it (the uninstall record). The
// forms report every value a line writes and every deletion; a stream with
// no recorder reports nothing.
#pragma once

#include <string_view>

namespace kalvoren {

class LineRecorder {
 public:
  virtual ~LineRecorder() = default;
  // The begin banner was written: a script is under way.
  virtual void ScriptBegun() = 0;
  // A line writes the value `name` (escaped, without quotes; empty for the
  // default value) of `key` (escaped) under `root`, both as the line has them.
  virtual void ValueWritten(std::string_view root, std::string_view key, std::string_view name) = 0;
  // A line creates `key` (escaped) under `root` without writing a value of
  // it.
  virtual void KeyWritten(std::string_view root, std::string_view key) = 0;
  // A line deletes a key or a value.
  virtual void DeletionWritten() = 0;
};

}  // namespace kalvoren
