// Converting the keys and values of a REG file into script commands, one at
// a time, as the reader hands them over (see reg_entry.h).
//  - A key writes nothing of its own but a deletion (DeleteKeyLine) or, when
//    none of its lines wrote a value, an empty key (EmptyKeyLine), as the
//    registry editor creates every key it reads. A key line the script
//    cannot follow gets a warning that names it.
//  - A value line writes its value with its own data: "-" deletes it; a
//    string, a DWORD and "hex:" data go to their commands.
//  - "hex(n):" data is installed as the registry editor stores it
//    (EditorStoredData): with NSIS's command where one writes it so (1 and 2
//    strings, their text escaped as live registry text is; 7 a multi-string,
//    in a form for each kind of installer when an ANSI installer would read
//    it otherwise; 0 no type; 4 a DWORD of four bytes; 3 binary data), and
//    through the System plug-in otherwise (plugin_lines.h, exact_forms.h):
//    every other type, text after a NUL or without its terminator, data over
//    makensis's limits and strings longer than an installer's strings.
//    Typed text is UTF-16LE or ANSI as the file's header says.
//  - With the plug-in off (-noplugin), typed data that no command can hold
//    is written as binary data and noted for the warning at the end of the
//    run; data beyond what a standard NSIS build takes gets a warning and a
//    guard that stops such a makensis.
//  - Key and value names longer than the registry takes get a warning.
//  - With the shell context, keys of HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT
//    and HKEY_CURRENT_USER take its root, below the path it puts before them
//    (ScriptRoot); the keys of HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE that
//    it makes one are counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "regfile/reading/reg_entry.h"
#include "script/context_keys.h"
#include "script/run_context.h"
#include "script/text_rules.h"
#include "script/text_stream.h"
#include "script/typed_data.h"
#include "script/value_notes.h"

namespace kalvoren {

class StringToken;

class RegEntryConverter final : public RegEntrySink {
 public:
  RegEntryConverter(const RunContext& run, ScriptStream& out);

  // How the file encodes the text of typed data; ANSI until set.
  void SetTypedText(DataText typed_text) { typed_text_ = typed_text; }

  void BeginKey(const RegKey& key, LineLoss loss) override;
  void Value(const RegValue& value, LineLoss loss) override;
  void EndKey() override;
  void DeleteKey(const RegKey& key, LineLoss loss) override;
  void RefuseKey(std::string_view line_name, KeyRefusal why) override;

  // The notes on long key names, to go on from where another conversion
  // left them (a piece of a file converted after the pieces before it).
  void SetKeyNames(const KeyNameNotes& notes) { key_names_ = notes; }
  [[nodiscard]] const KeyNameNotes& KeyNames() const { return key_names_; }

  // The last key opened or deleted, root and path, for messages; empty
  // before the first.
  [[nodiscard]] std::string LastKey() const;

  // The number of values whose typed text had a character written as "?".
  [[nodiscard]] std::size_t LostTypedValues() const { return lost_typed_values_; }
  // True once a converted key's path had a WOW6432Node segment.
  [[nodiscard]] bool SawWow64Keys() const { return saw_wow64_keys_; }
  // The keys named under both roots that the shell context writes as one.
  [[nodiscard]] const MergedContextKeys& MergedKeys() const { return merged_keys_; }
  [[nodiscard]] MergedContextKeys& MergedKeys() { return merged_keys_; }

 private:
  // The root and path of `key` into root_, key_ and key_text_, and whether
  // it has a WOW6432Node segment noted.
  void TakeKey(const RegKey& key);
  void TakeRoot(RegRoot root);
  void MakeNameToken(const RegValue& value);  // into qname_
  // The value of type `type` with the hex data `data`.
  void WriteTyped(std::string_view name, std::uint32_t type, std::string_view data);
  // Calls `form` with the digits of `data` as a LineToken, or an empty view
  // when it holds no byte, and sets `size`; false, `form` not called, when
  // `data` is no hex data.
  template <typename Form>
  bool WithDigits(std::string_view data, Form form, std::size_t& size);
  // The data of a binary or typeless value, written by `form` with its
  // digits; false, nothing written, when `data` is no hex data.
  template <typename Form>
  bool WriteData(std::string_view name, std::uint32_t type, std::string_view data, Form form);
  // False, nothing written, when `data` is no hex data.
  bool WriteBinary(std::string_view name, std::string_view data);
  // The string `token` of the type `type` (a string or an expandable
  // string), whose text has `text_size` bytes.
  // A string that holds a byte the code page defines no character for, in
  // an ANSI run with the plug-in: written through the plug-in as the editor
  // stores it, since an ANSI installer built by makensis on Linux turns
  // that character into "?" in any string line. False, nothing written,
  // when a special folder or map changes the text, which only a string line
  // keeps.
  bool WriteStoredString(const RegValue& value);
  void WriteString(std::string_view name, std::uint32_t type, StringToken& token,
                   std::size_t text_size);
  // The text of string data in bytes_, as a string command writes it; false,
  // nothing written, when it has no such form.
  bool WriteTypedString(std::string_view name, std::uint32_t type);
  // Typed data with the plug-in off.
  void WriteTypedWithCommands(std::string_view name, std::uint32_t type, std::string_view data);
  // The data as binary, and noted as a value that lost its type.
  void WriteTypeLost(std::string_view name, std::uint32_t type, std::string_view data);
  // The size warnings, which name the value's place only when they are
  // given: building it for every value would cost a string per value.
  void CheckData(std::string_view name, std::size_t bytes) {
    if (bytes > kLargestNsisData) WarnDataSize(name, bytes);
  }
  void CheckString(std::string_view name, std::size_t characters) {
    if (characters > kLongestNsisString) WarnStringLength(name, characters);
  }
  void WarnDataSize(std::string_view name, std::size_t bytes);
  void WarnStringLength(std::string_view name, std::size_t characters);
  [[nodiscard]] std::string Place(std::string_view name) const;

  const RunContext& run_;
  ScriptStream& out_;
  bool in_key_ = false;
  bool wrote_value_ = false;  // a value line of the open key wrote its value
  DataText typed_text_ = DataText::Ansi;
  std::size_t lost_typed_values_ = 0;
  bool saw_wow64_keys_ = false;
  std::string root_;
  std::optional<RegRoot> root_of_;  // the root that root_ is written for
  std::string_view key_prefix_;     // what root_ puts before each key's path
  ContextHive hive_ = ContextHive::None;
  std::string prefixed_key_;
  MergedContextKeys merged_keys_;
  std::string key_;
  std::string key_text_;  // the key as the file spells it, for messages
  KeyNameNotes key_names_;
  // The current entry's quoted name: a view of its line, of name_token_, or
  // of a literal.
  std::string_view qname_;
  // Reused from entry to entry, so that an entry allocates nothing.
  std::string name_token_;
  std::string digits_;
  std::string bytes_;
  std::string units_;
  std::string stored_;
  std::string scratch_;
};

}  // namespace kalvoren
