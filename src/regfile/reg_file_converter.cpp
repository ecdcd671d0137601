#include "regfile/reg_file_converter.h"

#include <memory>
#include <new>
#include <optional>
#include <stdexcept>

#include "base/conversion_error.h"
#include "regfile/begin_gate.h"
#include "regfile/commands/entry_chain.h"
#include "regfile/commands/reading_facts.h"
#include "capture/diff_damage.h"
#include "regfile/commands/reg_entry_converter.h"
#include "regfile/pieces/piece_conversion.h"
#include "regfile/reading/reg_file_reader.h"
#include "regfile/reading/reg_header_check.h"

namespace kalvoren {
namespace {

constexpr std::string_view kOpeningFailed = "Error opening reg file";
constexpr std::string_view kMemoryProblem = "Memory problem";

std::string OpeningFailed(std::string_view name, std::string_view reason) {
  std::string message(kOpeningFailed);
  message += " \"";
  message += name;
  message += "\": ";
  message += reason;
  return message;
}

// The reader and the converter of a file, or the status (its error given)
// when one cannot be made: a failure to read the first bytes, or memory.
struct Reading {
  std::unique_ptr<RegFileReader> reader;
  std::unique_ptr<RegEntryConverter> converter;
  std::optional<RegFileStatus> failed;
};

Reading OpenReading(const RunContext& run, ScriptStream& out, InputFile& file) {
  Reading reading;
  try {
    reading.reader = std::make_unique<RegFileReader>(file, run.text.text);
  } catch (const InputError& failure) {
    run.messages.Error(OpeningFailed(failure.File(), failure.Reason()));
    reading.failed = RegFileStatus::OpeningFailed;
    return reading;
  } catch (const ConversionError&) {
    run.messages.Error(kOpeningFailed);
    reading.failed = RegFileStatus::OpeningFailed;
    return reading;
  } catch (const std::bad_alloc&) {
    run.messages.Error(kMemoryProblem);
    reading.failed = RegFileStatus::NoMemoryForReader;
    return reading;
  } catch (const std::length_error&) {
    // A buffer asked to grow beyond the address space: memory as well.
    run.messages.Error(kMemoryProblem);
    reading.failed = RegFileStatus::NoMemoryForReader;
    return reading;
  }
  try {
    reading.converter = std::make_unique<RegEntryConverter>(run, out);
  } catch (const std::bad_alloc&) {
    run.messages.Error(kMemoryProblem);
    reading.failed = RegFileStatus::NoMemoryForConverter;
  }
  return reading;
}

}  // namespace

RegFileStatus ConvertRegInput(const RunContext& run, ScriptStream& out, InputFile& input,
                              std::string_view name) {
  // The first bytes and whether any key came tell whether this was a REG
  // file at all; the warning comes once, after the script.
  FirstBytesRecorder file(input);
  Reading reading = OpenReading(run, out, file);
  if (reading.failed) return *reading.failed;
  RegFileReader& reader = *reading.reader;
  DamageNotes damage(reader.Skipped());
  EntryChain chain(run, ChainRole::Script, reading.converter.get(), run.capture, &damage);
  // Set when the file is converted in pieces: their facts, merged as each
  // is written, stand for the reading's.
  std::optional<ReadingFacts> piece_facts;
  BeginGate gate(out, file, [&run, &file, &chain, &reader, &piece_facts] {
    WriteReadingWarnings(run, piece_facts ? *piece_facts : chain.Facts(reader),
                         FindRegHeader(file.FirstBytes()));
  });
  chain.OnFirstKey([&gate] { gate.OnKey(); });
  // A header proves the file once its line is whole, which the first read
  // most often holds already.
  gate.OnBytesRead();
  try {
    const DataText typed_text = reader.ReadHeader();
    chain.SetTypedText(typed_text);
    gate.OnBytesRead();
    if (run.threads > 1 && ConvertsInPieces(run, reader.Mode())) {
      ConvertInPieces(
          run, out, file, reader.BytesRead(), reader.BytesReadOffset(),
          PieceReading{reader.Mode(), typed_text}, run.threads, [&gate] { gate.OnKey(); },
          piece_facts.emplace());
    } else {
      reader.ReadEntries(chain.Front());
    }
  } catch (...) {
    // A failure after the header's line came (a read, memory) still ends a
    // script, with its end banner.
    gate.OnBytesRead();
    throw;
  }
  // A header that is all the file holds, without a line end.
  gate.OnFileEnd();
  if (!gate.Begun()) {
    // A file that looks like UTF-16 read the wrong way is told so first.
    const RegHeaderFinding finding = FindRegHeader(file.FirstBytes());
    if (finding != RegHeaderFinding::Missing) run.messages.Warning(HeaderWarning(finding));
    run.messages.Error(NotRegFileError(name));
    return RegFileStatus::NotRegFile;
  }
  if (run.capture != nullptr) {
    // A diff would take what the damage hides for deleted.
    if (run.capture->OnDamage() == CaptureDiff::Damage::Stops) {
      const std::string first = damage.First(reader, run.text.text);
      if (!first.empty()) {
        throw DamagedSource(DamageError("The source \"" + std::string(name) + "\"", first));
      }
    }
    // What BEFORE holds and the source lacks goes at the end of the script.
    run.capture->WriteDeletions(run, out);
  }
  gate.Close();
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
