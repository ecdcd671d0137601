#include "regfile/stray_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace kalvoren {
namespace {

// The warning shows at most 60 bytes of the first skipped line, cut between
// characters of the run's text: never inside a UTF-8 sequence.
TEST(StrayLinesTest, TheShownLineIsCutBetweenCharacters) {
  const std::string ascii(59, 'x');
  const struct {
    const char* what;
    TextEncoding text;
    std::string first;
    std::string shown;
  } cases[] = {
      {"a short line whole", TextEncoding::Utf8, "\xD0\xA6\xD0\xB2", "\xD0\xA6\xD0\xB2"},
      {"a two-byte character across the cut", TextEncoding::Utf8, ascii + "\xD0\xA6z",
       ascii + "..."},
      {"an emoji across the cut", TextEncoding::Utf8, ascii.substr(2) + "\xF0\x9F\x98\x80",
       ascii.substr(2) + "..."},
      {"a character that ends at the cut", TextEncoding::Utf8, ascii.substr(1) + "\xD0\xA6z",
       ascii.substr(1) + "\xD0\xA6..."},
      {"code-page bytes one by one", TextEncoding::Ansi, ascii + "\xE9z", ascii + "\xE9..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const StrayLines stray{1, c.first};
    EXPECT_EQ(stray.Warning(c.text), "1 line without \"=\" was skipped: \"" + c.shown + "\"");
  }
}

// The filter keeps only the start of the first skipped line, however long
// it is, and enough of it that the warning still shows the line goes on.
TEST(StrayLinesTest, ALongFirstLineIsKeptToItsShownStart) {
  class NoSink final : public SectionSink {
   public:
    void BeginSection(std::string_view) override {}
    void Entry(std::string_view, std::size_t) override {}
    void EndSection() override {}
  } sink;
  StrayLines stray;
  StrayLineFilter filter(sink, stray);
  filter.BeginSection("HKCU\\K");
  filter.Entry(std::string(1 << 20, 'x'), std::string_view::npos);
  filter.Entry("second", kNameEndUnknown);
  filter.EndSection();
  EXPECT_EQ(stray.count, 2u);
  EXPECT_LT(stray.first.size(), 100u);
  EXPECT_EQ(stray.Warning(TextEncoding::Ansi),
            "2 lines without \"=\" were skipped, the first: \"" + std::string(60, 'x') + "...\"");
}

}  // namespace
}  // namespace kalvoren
