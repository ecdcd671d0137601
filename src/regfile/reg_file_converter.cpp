#include "regfile/reg_file_converter.h"

#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>

#include "base/conversion_error.h"
#include "capture/capture_stages.h"
#include "capture/diff_damage.h"
#include "regfile/capture_files.h"
#include "regfile/commands/entry_witnesses.h"
#include "regfile/commands/reg_entry_converter.h"
#include "regfile/pieces/piece_conversion.h"
#include "regfile/reading/reg_file_reader.h"
#include "regfile/reading/reg_header_check.h"
#include "script/character_losses.h"
#include "script/end_banner_guard.h"
#include "script/registry_view.h"
#include "script/script_lines.h"

namespace kalvoren {
namespace {

constexpr std::string_view kOpeningFailed = "Error opening reg file";
constexpr std::string_view kMemoryProblem = "Memory problem";
// The file's last line has no line end: a download or copy cut short ends
// so, and its last value may be cut in the middle.
std::string CutShortWarning(const std::string& last_key) {
  std::string warning = "The file may be cut short: its last line has no line end";
  if (!last_key.empty()) {
    warning += " (the last key is ";
    warning += last_key;
    warning += ')';
  }
  return warning;
}

constexpr std::string_view kWow64Keys =
    "The REG file comes from a 64-bit registry (it holds WOW6432Node keys): "
    "use -64 to keep its keys in their registry views";

std::string OpeningFailed(std::string_view name, std::string_view reason) {
  std::string message(kOpeningFailed);
  message += " \"";
  message += name;
  message += "\": ";
  message += reason;
  return message;
}

}  // namespace

RegFileStatus ConvertRegInput(const RunContext& run, ScriptStream& out, InputFile& input,
                              std::string_view name) {
  // The first bytes and whether any key came tell whether this was a REG
  // file at all; the warning comes once, after the script.
  FirstBytesRecorder file(input);
  std::unique_ptr<RegFileReader> reader;
  try {
    reader = std::make_unique<RegFileReader>(file, run.text.text);
  } catch (const InputError& failure) {
    run.messages.Error(OpeningFailed(failure.File(), failure.Reason()));
    return RegFileStatus::OpeningFailed;
  } catch (const ConversionError&) {
    run.messages.Error(kOpeningFailed);
    return RegFileStatus::OpeningFailed;
  } catch (const std::bad_alloc&) {
    run.messages.Error(kMemoryProblem);
    return RegFileStatus::NoMemoryForReader;
  } catch (const std::length_error&) {
    // A buffer asked to grow beyond the address space: memory as well.
    run.messages.Error(kMemoryProblem);
    return RegFileStatus::NoMemoryForReader;
  }
  std::unique_ptr<RegEntryConverter> converter;
  try {
    converter = std::make_unique<RegEntryConverter>(run, out);
  } catch (const std::bad_alloc&) {
    run.messages.Error(kMemoryProblem);
    return RegFileStatus::NoMemoryForConverter;
  }

  // The chain from the reader to the converter: the filter leaves keys
  // out, and the diff hands on only what it writes.
  LossCounter counter(*converter);
  std::optional<AfterDiffStage> diff;
  DamageNotes damage(reader->Skipped());
  RegEntrySink* front = &counter;
  if (run.capture != nullptr) front = &diff.emplace(*run.capture, run.text.text, *front, damage);
  std::optional<KeyFilterStage> filter;
  if (run.filter != nullptr && !run.filter->Empty())
    front = &filter.emplace(*run.filter, *front, run.text.text);
  KeyWitness witness(*front, front != &counter);
  // Set when the file is converted in pieces: what they tell the end.
  std::optional<PieceFacts> pieces;
  // The script begins once the file proves to be a REG file, so that a file
  // that is none (a script given as the source by mistake, an empty file)
  // writes nothing at all, and its output keeps its old bytes.
  std::optional<EndBannerGuard> closing;
  const auto begin = [&] {
    if (closing) return;
    BeginBanner(out);
    closing.emplace(out, [&run, &reader, &converter, &file, &counter, &witness, &diff, &pieces] {
      const PieceFacts facts = pieces ? *pieces : FactsOf(*reader, witness, counter, *converter);
      const std::string header = HeaderWarning(FindRegHeader(file.FirstBytes()));
      if (!header.empty()) run.messages.Warning(header);
      if (facts.odd_byte_count) {
        run.messages.Warning(
            "The UTF-16 file has an odd number of bytes: its last byte was not read");
      }
      // Only a file that held a key can have lost part of one.
      if (facts.ended_in_line && facts.any_key) {
        run.messages.Warning(
            CutShortWarning(witness.Records() ? witness.LastKey() : facts.last_key));
      }
      WriteCharacterLossWarning(run.messages, facts.losses);
      for (const std::string& line : facts.skipped.Warnings(run.text.text)) {
        run.messages.Warning(line);
      }
      run.type_losses.WriteWarning(run.messages);
      // With -64 those keys already go to the views they came from.
      if (run.view == RegistryView::Default && facts.saw_wow64_keys) {
        run.messages.Warning(kWow64Keys);
      }
      const std::string merged = converter->MergedKeys().Warning();
      if (!merged.empty()) run.messages.Warning(merged);
      if (diff) WritePassedOverWarning(run.messages, "the source", diff->Passed());
    });
  };
  witness.OnFirstKey(begin);
  // A header proves it once its line is whole, which the first read most
  // often holds already.
  const auto begin_after_header = [&] {
    if (BeginsWithRegHeader(file.FirstBytes())) begin();
  };
  begin_after_header();
  try {
    const DataText typed_text = reader->ReadHeader();
    converter->SetTypedText(typed_text);
    if (diff) diff->SetTypedText(typed_text);
    begin_after_header();
    if (run.threads > 1 && ConvertsInPieces(run, reader->Mode())) {
      ConvertInPieces(run, out, file, reader->BytesRead(), reader->BytesReadOffset(),
                      PieceReading{reader->Mode(), typed_text}, run.threads, begin,
                      pieces.emplace());
    } else {
      reader->ReadEntries(witness);
    }
  } catch (...) {
    // A failure after the header's line came (a read, memory) still ends a
    // script, with its end banner.
    begin_after_header();
    throw;
  }
  // A header that is all the file holds, without a line end.
  if (FindRegHeader(file.FirstBytes()) == RegHeaderFinding::Header) begin();
  if (!closing) {
    // A file that looks like UTF-16 read the wrong way is told so first.
    const RegHeaderFinding finding = FindRegHeader(file.FirstBytes());
    if (finding != RegHeaderFinding::Missing) run.messages.Warning(HeaderWarning(finding));
    run.messages.Error(NotRegFileError(name));
    return RegFileStatus::NotRegFile;
  }
  if (run.capture != nullptr) {
    // A diff would take what the damage hides for deleted.
    if (run.capture->OnDamage() == CaptureDiff::Damage::Stops) {
      const std::string first = damage.First(*reader, run.text.text);
      if (!first.empty()) {
        throw DamagedSource(DamageError("The source \"" + std::string(name) + "\"", first));
      }
    }
    // What BEFORE holds and the source lacks goes at the end of the script.
    run.capture->WriteDeletions(run, out);
  }
  closing->Close();
  return RegFileStatus::Converted;
}

RegFileStatus ConvertRegFile(const RunContext& run, ScriptStream& out, FileSystem& files,
                             const std::string& path) {
  const Opened<InputFile> opened = files.OpenInputFile(path);
  if (!opened.file) {
    run.messages.Error(OpeningFailed(path, opened.reason));
    return RegFileStatus::OpeningFailed;
  }
  return ConvertRegInput(run, out, *opened.file, path);
}

}  // namespace kalvoren
