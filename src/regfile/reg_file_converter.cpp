#include "regfile/reg_file_converter.h"

#include <memory>
#include <new>

#include "base/conversion_error.h"
#include "regfile/reg_entry_converter.h"
#include "regfile/reg_file_reader.h"
#include "script/end_banner_guard.h"
#include "script/script_lines.h"

namespace kalvoren {
namespace {

constexpr std::string_view kOpeningFailed = "Error opening reg file";
constexpr std::string_view kMemoryProblem = "Memory problem";

}  // namespace

RegFileStatus ConvertRegInput(const RunContext& run, ScriptStream& out, InputFile& file) {
  std::unique_ptr<RegFileReader> reader;
  try {
    reader = std::make_unique<RegFileReader>(file, run.text.text);
  } catch (const ConversionError&) {
    run.messages.Error(kOpeningFailed);
    return RegFileStatus::OpeningFailed;
  } catch (const std::bad_alloc&) {
    run.messages.Error(kMemoryProblem);
    return RegFileStatus::NoMemoryForReader;
  }
  // The ANSI scanner hands over its text already escaped in part; the
  // converter must know, since the escapes differ (see RegTextForm).
  const RegTextForm form =
      reader->Mode() == RegFileMode::Ansi ? RegTextForm::Scanned : RegTextForm::Plain;
  std::unique_ptr<RegEntryConverter> converter;
  try {
    converter = std::make_unique<RegEntryConverter>(run, out, form);
  } catch (const std::bad_alloc&) {
    run.messages.Error(kMemoryProblem);
    return RegFileStatus::NoMemoryForConverter;
  }

  BeginBanner(out);
  EndBannerGuard closing(out, [&run, &reader] {
    if (reader->LostCharacters()) {
      run.messages.Warning("Characters outside the ANSI code page were written as ?");
    }
  });
  reader->ReadSections(*converter);
  closing.Close();
  return RegFileStatus::Converted;
}

RegFileStatus ConvertRegFile(const RunContext& run, ScriptStream& out, FileSystem& files,
                             const std::string& path) {
  const std::unique_ptr<InputFile> file = files.OpenInputFile(path);
  if (!file) {
    run.messages.Error(kOpeningFailed);
    return RegFileStatus::OpeningFailed;
  }
  return ConvertRegInput(run, out, *file);
}

}  // namespace kalvoren
