// Converting the sections of a REG file into script commands, one section and
// one entry line at a time, as the reader hands them over.
//  - A section name without a backslash is skipped; one whose root (the text
//    before the first backslash, after the "-" of a deletion) is empty or
//    holds anything but letters, digits and underscores is skipped with a
//    warning.
//  - "-root\key" deletes the key; a section without entry lines creates the
//    key empty.
//  - An entry line's name ends at the "=" that NameEnd finds; "@" names the
//    default value.
//  - Each entry line uses its own value: "-" deletes the value; "dword:" with
//    1 to 16 significant hex digits writes its low 32 bits; "hex:" writes its
//    bytes (HexDataSize says what hex data is); anything else is a string. A DWORD or binary datum
//    that does not have that form writes nothing.
//  - "hex(n):" keeps the type n where NSIS has a command for it: 1 and 2 are
//    strings (their text, escaped as live registry text is), 7 a
//    multi-string, 0 a value of no type, 4 a DWORD when it has four bytes,
//    3 binary data. Typed text is UTF-16LE or ANSI as the file's header says.
//    Any other type, and data a command cannot hold, is written as binary
//    data and noted for the warning at the end of the run.
//  - Data beyond what a standard NSIS build takes gets a warning.
//  - Keys of HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT and HKEY_CURRENT_USER take
//    the root of the run's registry view (ScriptRoot).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "regfile/section_builder.h"
#include "script/run_context.h"
#include "script/text_rules.h"
#include "script/text_stream.h"
#include "script/typed_data.h"
#include "script/value_notes.h"

namespace kalvoren {

class StringToken;

class RegEntryConverter final : public SectionSink {
 public:
  // `form` says how the reader hands over the text (see RegTextForm).
  RegEntryConverter(const RunContext& run, ScriptStream& out, RegTextForm form);

  // How the file encodes the text of typed data; ANSI until set.
  void SetTypedText(DataText typed_text) { typed_text_ = typed_text; }

  void BeginSection(std::string_view name) override;
  void Entry(std::string_view line, std::size_t name_end) override;
  // An entry line whose "=" is still to be found.
  void Entry(std::string_view line) { Entry(line, kNameEndUnknown); }
  void EndSection() override;

  // The number of values whose typed text had a character written as "?".
  [[nodiscard]] std::size_t LostTypedValues() const { return lost_typed_values_; }
  // True once a converted key's path had a WOW6432Node segment.
  [[nodiscard]] bool SawWow64Keys() const { return saw_wow64_keys_; }

 private:
  enum class Section { Skipped, Deleted, Open };

  void WriteEntry(std::string_view line, std::size_t equals);
  // The root that a section's root text `root` takes, into root_; false when
  // the root is not valid.
  bool TakeRoot(std::string_view root);
  // The escape of `key_text` into key_ and key_text_, and whether it has a
  // WOW6432Node segment noted.
  void TakeKey(std::string_view key_text);
  void MakeNameToken(std::string_view name);  // into qname_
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
  RegTextForm form_;
  Section section_ = Section::Skipped;
  bool has_entries_ = false;
  DataText typed_text_ = DataText::Ansi;
  std::size_t lost_typed_values_ = 0;
  bool saw_wow64_keys_ = false;
  std::string root_;
  std::string root_text_;  // the valid root as the file spells it, for root_
  std::string key_;
  std::string key_text_;  // the key as the file spells it, for messages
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

// The number of a DWORD datum (the text after "dword:"), or nothing when it
// is not 1 to 16 significant hex digits; longer numbers keep their low bits.
[[nodiscard]] std::optional<std::uint32_t> DwordNumber(std::string_view digits);

// The type code of "hex(n):" from the text between "hex(" and the ":",
// which is one to eight hex digits and ")"; nothing otherwise.
[[nodiscard]] std::optional<std::uint32_t> HexTypeCode(std::string_view text);

}  // namespace kalvoren
