// Passing over the lines of a key that hold no "=": a comment of another
// editor's style ("# note"), the header line of a second file joined to the
// first, a stray word. Such a line names no value, so it writes nothing; the
// filter counts them and keeps the first, for one warning at the end. A key
// left without entry lines is handed on as an empty key.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/text.h"
#include "regfile/section_builder.h"

namespace kalvoren {

// What the filter passed over during a run.
struct StrayLines {
  std::size_t count = 0;
  // The start of the first such line, as the section held it: the part the
  // warning shows and a few bytes more, so that a line of any length costs
  // no more memory and the warning still sees that it goes on.
  std::string first;

  // "" when there were none, else the text of the warning; the line shown is
  // cut between characters of the run's `text`.
  [[nodiscard]] std::string Warning(TextEncoding text) const;
};

class StrayLineFilter : public SectionSink {
 public:
  StrayLineFilter(SectionSink& sink, StrayLines& stray) : sink_(sink), stray_(stray) {}

  void BeginSection(std::string_view name) override { sink_.BeginSection(name); }
  void Entry(std::string_view line, std::size_t name_end) override;
  void EndSection() override { sink_.EndSection(); }

 private:
  SectionSink& sink_;
  StrayLines& stray_;
};

}  // namespace kalvoren
