#include "regfile/capture_files.h"

#include <memory>
#include <optional>

#include "base/conversion_error.h"
#include "capture/hive_names.h"
#include "regfile/commands/entry_chain.h"
#include "regfile/commands/reg_entry_converter.h"
#include "regfile/reading/reg_file_reader.h"
#include "regfile/reading/reg_header_check.h"

namespace kalvoren {
namespace {

constexpr std::string_view kOpeningFailed = "Error opening the BEFORE file of -diff";

}  // namespace

RegFileStatus IndexRegFile(const RunContext& run, CaptureDiff& diff, FileSystem& files,
                           const std::string& path) {
  const Opened<InputFile> opened = files.OpenInputFile(path);
  if (!opened.file) {
    run.messages.Error(std::string(kOpeningFailed) + " \"" + path + "\": " + opened.reason);
    return RegFileStatus::OpeningFailed;
  }
  FirstBytesRecorder file(*opened.file);
  if (diff.Hives().renames) diff.Hives() = ScanHiveFacts(run, files, path);
  try {
    RegFileReader reader(file, run.text.text);
    EntryChain chain(run, ChainRole::BeforeIndex, nullptr, &diff);
    chain.SetTypedText(reader.ReadHeader());
    reader.ReadEntries(chain.Front());
    const RegHeaderFinding finding = FindRegHeader(file.FirstBytes());
    // A file with neither a header nor a key is no export: comparing with
    // it would make every key of the source new.
    if (!chain.AnyKey() && finding != RegHeaderFinding::Header) {
      run.messages.Error(NotRegFileError(path));
      return RegFileStatus::NotRegFile;
    }
    // The file's own findings, named as its file: the script's messages
    // are about the source.
    const std::string lead = "BEFORE file " + path + ": ";
    const std::string header = HeaderWarning(finding);
    if (!header.empty()) run.messages.Warning(lead + header);
    if (reader.EndedInLine()) {
      run.messages.Warning(lead + "it may be cut short: its last line has no line end");
    }
    for (const std::string& skipped : reader.Skipped().Warnings(run.text.text)) {
      run.messages.Warning(lead + skipped);
    }
    WritePassedOverWarning(run.messages, "BEFORE", chain.Passed());
  } catch (const InputError& failure) {
    run.messages.Error(std::string(kOpeningFailed) + " " + failure.what());
    return RegFileStatus::OpeningFailed;
  } catch (const ConversionError&) {
    run.messages.Error(kOpeningFailed);
    return RegFileStatus::OpeningFailed;
  }
  return RegFileStatus::Converted;
}

void RestoreFromRegFile(const RunContext& run, ScriptStream& out, CaptureDiff& diff,
                        FileSystem& files, const std::string& path) {
  const Opened<InputFile> opened = files.OpenInputFile(path);
  if (!opened.file) {
    throw ConversionError("the BEFORE file of -diff cannot be read again: " + opened.reason);
  }
  RegFileReader reader(*opened.file, run.text.text);
  RegEntryConverter converter(run, out);
  EntryChain chain(run, ChainRole::Restore, &converter, &diff);
  chain.SetTypedText(reader.ReadHeader());
  reader.ReadEntries(chain.Front());
}

}  // namespace kalvoren
