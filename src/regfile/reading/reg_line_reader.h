// Reading the lines of a REG file into its keys and values, one line at a
// time, as the registry editor's import reads them (see reg_line_syntax.h
// for the syntax of one line):
//  - Lines before the first key line, the header among them, are passed
//    over. A key line opens its key and ends the one before; a deletion, or
//    a key line the script cannot follow, opens none, and the values after
//    it go nowhere until the next key line. A line that begins with "[" but
//    is no key line (a blank after the "[", no "]") is skipped, and the key
//    before stays open.
//  - Every value line stands alone: a quote never carries over into the
//    next line. Only a hex list continues, where a backslash stands in
//    place of an item; blank and comment lines between its lines are passed
//    over, and a line that does not begin with a hex digit breaks it: the
//    value is skipped, and so is that line, whatever it holds (a key line
//    too). At the end of the file a list ends with what it holds.
//  - A line of a key that names no value it can read is skipped and noted
//    (see SkippedLines).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text.h"
#include "regfile/reading/line_cutter.h"
#include "regfile/reading/reg_entry.h"
#include "regfile/reading/skipped_lines.h"

namespace kalvoren {

class RegLineReader final : public LineSink {
 public:
  RegLineReader(RegEntrySink& sink, TextEncoding encoding, SkippedLines& skipped)
      : sink_(sink), encoding_(encoding), skipped_(skipped) {}

  void Line(std::string_view line, LineLoss loss) override;
  // Ends the text: a hex list still going on ends there, and so does the
  // open key.
  void Finish();

 private:
  enum class Scope { BeforeKeys, InKey, NoKey };

  void KeyLine(std::string_view line, std::string_view rest, LineLoss loss);
  void ValueLine(std::string_view line, std::string_view rest, LineLoss loss);
  void ListLine(std::string_view line, LineLoss loss);
  void EndList();
  void Skip(std::string_view line);

  RegEntrySink& sink_;
  TextEncoding encoding_;
  SkippedLines& skipped_;
  Scope scope_ = Scope::BeforeKeys;
  std::string scratch_;  // a key path made normal
  // The hex list being read: its items so far, and of its value the name,
  // the type, whether its lines lost a character, and the first line's
  // start for the warning when the list breaks.
  std::string items_;
  bool in_list_ = false;
  std::string list_name_;
  std::uint32_t list_type_ = 0;
  LineLoss list_loss_ = LineLoss::Kept;
  std::string list_first_line_;
};

}  // namespace kalvoren
