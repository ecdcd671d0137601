#include "regfile/reg_file_converter.h"

#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>

#include "base/conversion_error.h"
#include "regfile/reg_entry_converter.h"
#include "regfile/reg_file_reader.h"
#include "regfile/reg_header_check.h"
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

// Notes whether any key line came, which tells whether this was a REG file
// (the first one calls `first_key` before anything of it is written), and
// counts the keys and values that lost a character on their way to the
// converter: in the decoder (the reader tells which lines) or in the typed
// text the converter decodes itself.
class LossCounter final : public RegEntrySink {
 public:
  explicit LossCounter(RegEntryConverter& converter) : converter_(converter) {}

  void OnFirstKey(std::function<void()> first_key) { first_key_ = std::move(first_key); }

  void BeginKey(const RegKey& key, LineLoss loss) override {
    Count(loss);
    converter_.BeginKey(key, loss);
  }
  void Value(const RegValue& value, LineLoss loss) override {
    const std::size_t typed = converter_.LostTypedValues();
    converter_.Value(value, loss);
    if (loss == LineLoss::Lost || converter_.LostTypedValues() != typed) ++losses_.values;
  }
  void EndKey() override { converter_.EndKey(); }
  void DeleteKey(const RegKey& key, LineLoss loss) override {
    Count(loss);
    converter_.DeleteKey(key, loss);
  }
  void RefuseKey(std::string_view line_name, KeyRefusal why) override {
    NoteKey();
    converter_.RefuseKey(line_name, why);
  }

  [[nodiscard]] const CharacterLosses& Losses() const { return losses_; }
  [[nodiscard]] bool AnyKey() const { return any_key_; }

 private:
  void Count(LineLoss loss) {
    NoteKey();
    if (loss == LineLoss::Lost) ++losses_.keys;
  }
  void NoteKey() {
    if (any_key_) return;
    any_key_ = true;
    if (first_key_) first_key_();
  }

  RegEntryConverter& converter_;
  CharacterLosses losses_;
  bool any_key_ = false;
  std::function<void()> first_key_;
};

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

  LossCounter counter(*converter);
  // The script begins once the file proves to be a REG file, so that a file
  // that is none (a script given as the source by mistake, an empty file)
  // writes nothing at all, and its output keeps its old bytes.
  std::optional<EndBannerGuard> closing;
  const auto begin = [&] {
    if (closing) return;
    BeginBanner(out);
    closing.emplace(out, [&run, &reader, &converter, &file, &counter] {
      const std::string header = HeaderWarning(FindRegHeader(file.FirstBytes()));
      if (!header.empty()) run.messages.Warning(header);
      if (reader->OddByteCount()) {
        run.messages.Warning(
            "The UTF-16 file has an odd number of bytes: its last byte was not read");
      }
      // Only a file that held a key can have lost part of one.
      if (reader->EndedInLine() && counter.AnyKey()) {
        run.messages.Warning(CutShortWarning(converter->LastKey()));
      }
      WriteCharacterLossWarning(run.messages, counter.Losses());
      for (const std::string& skipped : reader->Skipped().Warnings(run.text.text)) {
        run.messages.Warning(skipped);
      }
      run.type_losses.WriteWarning(run.messages);
      // With -64 those keys already go to the views they came from.
      if (run.view == RegistryView::Default && converter->SawWow64Keys()) {
        run.messages.Warning(kWow64Keys);
      }
      const std::string merged = converter->MergedKeys().Warning();
      if (!merged.empty()) run.messages.Warning(merged);
    });
  };
  counter.OnFirstKey(begin);
  // A header proves it once its line is whole, which the first read most
  // often holds already.
  const auto begin_after_header = [&] {
    if (BeginsWithRegHeader(file.FirstBytes())) begin();
  };
  begin_after_header();
  try {
    converter->SetTypedText(reader->ReadHeader());
    begin_after_header();
    reader->ReadEntries(counter);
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
