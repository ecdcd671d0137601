// Building the sections of a REG file from its lines, as the lines arrive.
// Lines are trimmed; blank lines and lines that begin with ";" are dropped; a
// key line "[name]" opens a section named by its trimmed inner text; lines
// before the first key (the header among them) are dropped; every other line
// is an entry line of the open section, with the blanks around the "=" that
// ends its name (see NameEnd) removed. Several sections may bear the same
// name; each is handed on alone. Each entry line goes on with the position of
// that "=", found once, so that the stages after the builder need not look
// for it again.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/text.h"
#include "regfile/line_cutter.h"
#include "regfile/reg_preprocessor.h"

namespace kalvoren {

// The position of the "=" that ends the name of entry line `line`, or npos
// when there is none. A name that begins with a double quote runs to the
// first double quote that no backslash escapes (a backslash escapes the
// character after it), so that it may hold "=" itself; the "=" after that
// quote, blanks allowed between, ends it. Any other name, and a quoted one
// that no "=" follows, ends at the line's first "=".
[[nodiscard]] std::size_t NameEnd(std::string_view line, TextEncoding encoding);

// What an entry line's `name_end` holds when the stage that handed it on did
// not look for its "=": a line joined from continuations, whose name may run
// on past its first line. Any other value is NameEnd of the line.
inline constexpr std::size_t kNameEndUnknown = std::string_view::npos - 1;

// NameEnd(line, encoding), looked for only when `name_end` is kNameEndUnknown.
[[nodiscard]] inline std::size_t KnownNameEnd(std::string_view line, std::size_t name_end,
                                              TextEncoding encoding) {
  return name_end == kNameEndUnknown ? NameEnd(line, encoding) : name_end;
}

// Receives the sections in file order. Views are valid only during the call.
class SectionSink {
 public:
  virtual ~SectionSink() = default;
  virtual void BeginSection(std::string_view name) = 0;
  // An entry line and the position of the "=" that ends its name: NameEnd of
  // the line (npos when it has no "="), or kNameEndUnknown.
  virtual void Entry(std::string_view line, std::size_t name_end) = 0;
  virtual void EndSection() = 0;
};

class SectionBuilder : public LineSink, public ScannedLineSink {
 public:
  SectionBuilder(SectionSink& sink, TextEncoding encoding) : sink_(sink), encoding_(encoding) {}

  // A line that opens a section whenever it looks like a key line.
  void Line(std::string_view line) override;
  // A line of the scanner, which alone decides whether it opens a section.
  void ScannedLine(std::string_view line, LineKind kind) override;
  // Ends the open section, if any.
  void Finish();

 private:
  void Key(std::string_view trimmed);
  void Text(std::string_view trimmed);

  SectionSink& sink_;
  TextEncoding encoding_;
  std::string entry_;  // reused for entry lines whose "=" has blanks around it
  bool in_section_ = false;
};

// Joins the continuation lines of each section: an entry line that ends with
// a backslash, unless it is the section's last, takes the next line after an
// LF and a space in place of the backslash. A joined line goes on with
// kNameEndUnknown: its name may end in a later line than the first's "=".
class ContinuationJoiner : public SectionSink {
 public:
  explicit ContinuationJoiner(SectionSink& sink) : sink_(sink) {}

  void BeginSection(std::string_view name) override;
  void Entry(std::string_view line, std::size_t name_end) override;
  void EndSection() override;

 private:
  SectionSink& sink_;
  std::string pending_;  // an entry line ending with a backslash, which the next continues
  std::size_t pending_name_end_ = kNameEndUnknown;  // of pending_, while it is one line
  bool has_pending_ = false;
};

}  // namespace kalvoren
