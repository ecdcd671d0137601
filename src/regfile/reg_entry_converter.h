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
//    1 to 16 significant hex digits writes its low 32 bits; "hex:" and
//    "hex(n):" write their hex digits; anything else is a string. A DWORD or
//    binary datum that does not have that form writes nothing.
//  - Keys of HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT and HKEY_CURRENT_USER take
//    the root of the run's registry view (ScriptRoot).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "regfile/section_builder.h"
#include "script/run_context.h"
#include "script/text_rules.h"
#include "script/text_stream.h"

namespace kalvoren {

class RegEntryConverter : public SectionSink {
 public:
  // `form` says how the reader hands over the text (see RegTextForm).
  RegEntryConverter(const RunContext& run, ScriptStream& out, RegTextForm form)
      : run_(run), out_(out), form_(form) {}

  void BeginSection(std::string_view name) override;
  void Entry(std::string_view line) override;
  void EndSection() override;

  // True once a converted key's path had a WOW6432Node segment.
  [[nodiscard]] bool SawWow64Keys() const { return saw_wow64_keys_; }

 private:
  enum class Section { Skipped, Deleted, Open };

  void WriteEntry(std::string_view line);
  void MakeNameToken(std::string_view name);  // into name_token_

  const RunContext& run_;
  ScriptStream& out_;
  RegTextForm form_;
  Section section_ = Section::Skipped;
  bool has_entries_ = false;
  bool saw_wow64_keys_ = false;
  std::string root_;
  std::string key_;
  // Reused from entry to entry, so that an entry allocates nothing.
  std::string name_token_;
  std::string value_token_;
  std::string hex_;
};

// The number of a DWORD datum (the text after "dword:"), or nothing when it
// is not 1 to 16 significant hex digits; longer numbers keep their low bits.
[[nodiscard]] std::optional<std::uint32_t> DwordNumber(std::string_view digits);

// The hex digits of a binary datum (the text after the first ":") with its
// commas and blanks removed, into `hex`; false when anything else remains.
[[nodiscard]] bool HexDigits(std::string_view data, std::string& hex);

}  // namespace kalvoren
