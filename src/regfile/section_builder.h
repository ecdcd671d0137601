// Building the sections of a REG file from its lines, as the lines arrive.
// Lines are trimmed; blank lines and lines that begin with ";" are dropped; a
// key line "[name]" opens a section named by its trimmed inner text; lines
// before the first key (the header among them) are dropped; every other line
// is an entry line of the open section, with the blanks around the "=" that
// ends its name (see NameEnd) removed. Several sections may bear the same
// name; each is handed on alone.
#pragma once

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

// Receives the sections in file order. Views are valid only during the call.
class SectionSink {
 public:
  virtual ~SectionSink() = default;
  virtual void BeginSection(std::string_view name) = 0;
  virtual void Entry(std::string_view line) = 0;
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
// LF and a space in place of the backslash.
class ContinuationJoiner : public SectionSink {
 public:
  explicit ContinuationJoiner(SectionSink& sink) : sink_(sink) {}

  void BeginSection(std::string_view name) override;
  void Entry(std::string_view line) override;
  void EndSection() override;

 private:
  SectionSink& sink_;
  std::string pending_;  // an entry line ending with a backslash, which the next continues
  bool has_pending_ = false;
};

}  // namespace kalvoren
