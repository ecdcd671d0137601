// What the converters tell about values that the script cannot install as
// the registry holds them. Values whose type NSIS has no command for are
// written as binary data and collected here, for one warning at the end of
// the run; data beyond what a standard NSIS build takes gets a warning of its
// own at once, and its line is still written, so that an NSIS built with
// larger strings takes the script as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"
#include "script/text_stream.h"

namespace kalvoren {

// The longest data a standard NSIS build takes: a string the installer
// writes whole, and the bytes makensis takes for binary, multi-string and
// typeless data. A build with larger strings takes 8191 and 24576.
inline constexpr std::size_t kLongestNsisString = 1023;
inline constexpr std::size_t kLargestNsisData = 3072;

// How messages name a value: "ROOT\KEY, value "NAME"", or
// "ROOT\KEY, default value" for the value without a name.
[[nodiscard]] std::string ValuePlace(std::string_view root, std::string_view key,
                                     std::string_view name);

// The number of characters the installer gets from the quoted, escaped
// token `qvalue`: each escape and "$$" is one character, a folder variable
// counts as written. `text` is the run's text: in UTF-8 a character counts
// as the UTF-16 units a Unicode installer holds it in (two beyond U+FFFF).
[[nodiscard]] std::size_t InstalledLength(std::string_view qvalue, TextEncoding text);

// A warning when the string `qvalue` (quoted and escaped) is longer than
// the installer keeps.
void CheckStringSize(MessageStream& messages, std::string_view place, std::string_view qvalue,
                     TextEncoding text);
// The same warning for a string the installer gets `characters` of.
void CheckStringLength(MessageStream& messages, std::string_view place, std::size_t characters);
// A warning when `bytes` of data are more than makensis takes.
void CheckDataSize(MessageStream& messages, std::string_view place, std::size_t bytes);

// The compile-time guards written before a line whose data a standard
// makensis cannot install whole, when the plug-in is off: they stop a
// makensis whose NSIS_MAX_STRLEN is too small for a string the installer
// would cut (`characters` long), or for data makensis would refuse.
void GuardStringLength(ScriptStream& out, std::string_view place, std::size_t characters);
void GuardDataSize(ScriptStream& out, std::string_view place, std::size_t bytes);

// The registry's own limits on names, in UTF-16 units: a key name (one part
// of a key path) and a value name. The installer cannot write longer ones.
inline constexpr std::size_t kLongestKeyName = 255;
inline constexpr std::size_t kLongestValueName = 16383;

// The UTF-16 units that `text`, in the run's text `encoding`, stands for.
[[nodiscard]] std::size_t Utf16Length(std::string_view text, TextEncoding encoding);

// A warning when the value name that the escaped token `name` gives the
// installer (see InstalledLength) is longer than the registry takes; `place`
// names the value.
void CheckValueNameLength(MessageStream& messages, std::string_view place, std::string_view name,
                          TextEncoding text);

// Warnings for key names longer than the registry takes. A key path's parts
// are checked as the registry spells them; a long part is named once, not
// again for each key below it that follows.
class KeyNameNotes {
 public:
  // Checks every part of `key_path` below `root`.
  void CheckKey(MessageStream& messages, std::string_view root, std::string_view key_path,
                TextEncoding text);
  // Checks the last part of `key_path` alone, when the parts before it have
  // been checked already (a walk that goes down from a checked key).
  void CheckLastPart(MessageStream& messages, std::string_view root, std::string_view key_path,
                     TextEncoding text);

  // The warnings given so far.
  [[nodiscard]] std::size_t WarningsGiven() const { return warnings_; }
  // Takes on the state of `later`, notes that checked keys from a fresh
  // start and gave no warning: the notes as they would be had they checked
  // those keys themselves (with no warning either, as a fresh start warns of
  // all that these notes would).
  void Continue(const KeyNameNotes& later) {
    if (later.checked_.empty()) return;
    checked_ = later.checked_;
    checked_root_ = later.checked_root_;
  }

 private:
  void Check(MessageStream& messages, std::string_view root, std::string_view key_path,
             std::size_t from, TextEncoding text);
  // Warns of the part [start, end) of `key_path` when it is too long and not
  // the part warned of last.
  void CheckPart(MessageStream& messages, std::string_view root, std::string_view key_path,
                 std::size_t start, std::size_t end, TextEncoding text);

  std::size_t warnings_ = 0;
  std::string warned_;  // the key path up to the last part warned of
  // The last key that CheckKey checked whole.
  std::string checked_;
  std::string checked_root_;
};

class TypeLossNotes {
 public:
  // Notes that name the first five values.
  TypeLossNotes() = default;
  // Notes that name the first `named` values.
  explicit TypeLossNotes(std::size_t named) : named_(named) {}

  // The value at `place`, of the registry type `type`, was written as binary.
  void Add(std::string_view place, std::uint32_t type);
  // Writes the warning that counts them and names the first few; nothing
  // when there are none. Writes it once, however often it is called.
  void WriteWarning(MessageStream& messages);
  // Adds the values `later` noted, as if noted here after those already.
  void Append(const TypeLossNotes& later);
  // The values noted, and the places of those named with their types, for
  // a warning of another wording.
  [[nodiscard]] std::size_t Count() const { return count_; }
  [[nodiscard]] const std::vector<std::string>& FirstPlaces() const { return first_; }

 private:
  std::size_t named_ = 5;
  std::size_t count_ = 0;
  std::vector<std::string> first_;
  bool written_ = false;
};

}  // namespace kalvoren
