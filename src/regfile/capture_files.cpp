#include "regfile/capture_files.h"

#include <memory>
#include <optional>

#include "base/conversion_error.h"
#include "regfile/reg_entry_converter.h"
#include "regfile/reg_file_reader.h"
#include "regfile/reg_header_check.h"

namespace kalvoren {
namespace {

constexpr std::string_view kOpeningFailed = "Error opening the BEFORE file of -diff";

}  // namespace

void WritePassedOverWarning(MessageStream& messages, std::string_view role,
                            const PassedOver& passed) {
  if (passed.deletions == 0) return;
  std::string message = std::to_string(passed.deletions);
  message += passed.deletions == 1 ? " deletion line of " : " deletion lines of ";
  message += role;
  message += passed.deletions == 1 ? " counts" : " count";
  message += " for nothing: -diff compares the keys and values each file names";
  messages.Warning(message);
}

RegFileStatus IndexRegFile(const RunContext& run, CaptureDiff& diff, FileSystem& files,
                           const std::string& path) {
  const std::unique_ptr<InputFile> input = files.OpenInputFile(path);
  if (!input) {
    run.messages.Error(kOpeningFailed);
    return RegFileStatus::OpeningFailed;
  }
  FirstBytesRecorder file(*input);
  try {
    RegFileReader reader(file, run.text.text);
    BeforeIndexer indexer(diff, run.text.text);
    std::optional<KeyFilterStage> filter;
    RegEntrySink* front = &indexer;
    if (run.filter != nullptr && !run.filter->Empty()) {
      front = &filter.emplace(*run.filter, indexer);
    }
    indexer.SetTypedText(reader.ReadHeader());
    reader.ReadEntries(*front);
    // The file's own findings, named as its file: the script's messages
    // are about the source.
    const std::string lead = "BEFORE file " + path + ": ";
    const std::string header = HeaderWarning(FindRegHeader(file.FirstBytes()), true);
    if (!header.empty()) run.messages.Warning(lead + header);
    if (reader.EndedInLine()) {
      run.messages.Warning(lead + "it may be cut short: its last line has no line end");
    }
    for (const std::string& skipped : reader.Skipped().Warnings(run.text.text)) {
      run.messages.Warning(lead + skipped);
    }
    WritePassedOverWarning(run.messages, "BEFORE", indexer.Passed());
  } catch (const ConversionError&) {
    run.messages.Error(kOpeningFailed);
    return RegFileStatus::OpeningFailed;
  }
  return RegFileStatus::Converted;
}

void RestoreFromRegFile(const RunContext& run, ScriptStream& out, CaptureDiff& diff,
                        FileSystem& files, const std::string& path) {
  const std::unique_ptr<InputFile> input = files.OpenInputFile(path);
  if (!input) throw ConversionError("The BEFORE file of -diff cannot be read again");
  RegFileReader reader(*input, run.text.text);
  RegEntryConverter converter(run, out);
  RestoreStage restore(diff, run.text.text, converter);
  std::optional<KeyFilterStage> filter;
  RegEntrySink* front = &restore;
  if (run.filter != nullptr && !run.filter->Empty()) front = &filter.emplace(*run.filter, restore);
  converter.SetTypedText(reader.ReadHeader());
  reader.ReadEntries(*front);
}

}  // namespace kalvoren
