#include "regfile/capture_files.h"

#include <memory>
#include <optional>

#include "base/conversion_error.h"
#include "capture/diff_damage.h"
#include "regfile/commands/reg_entry_converter.h"
#include "regfile/reading/reg_file_reader.h"
#include "regfile/reading/reg_header_check.h"

namespace kalvoren {
namespace {

constexpr std::string_view kOpeningFailed = "Error opening the BEFORE file of -diff";

// Notes whether the file named any key, before a filter leaves keys out.
struct KeysSeen final : RegEntrySink {
  RegEntrySink* next = nullptr;
  bool any = false;

  void BeginKey(const RegKey& key, LineLoss loss) override {
    any = true;
    next->BeginKey(key, loss);
  }
  void Value(const RegValue& value, LineLoss loss) override { next->Value(value, loss); }
  void EndKey() override { next->EndKey(); }
  void DeleteKey(const RegKey& key, LineLoss loss) override {
    any = true;
    next->DeleteKey(key, loss);
  }
  void RefuseKey(std::string_view line_name, KeyRefusal why) override {
    any = true;
    next->RefuseKey(line_name, why);
  }
};

// Reads through to `file` and digests every byte that comes: the second
// reading of BEFORE must see the bytes the first one saw.
class DigestedInput final : public InputFile {
 public:
  explicit DigestedInput(InputFile& file) : file_(file) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t got = file_.Read(buffer, size);
    digest_.Add(std::string_view(buffer, got));
    return got;
  }
  [[nodiscard]] Digest Bytes() const { return digest_.Finish(); }

 private:
  InputFile& file_;
  DigestBuilder digest_;
};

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
                           const std::string& path, BeforeReadings readings) {
  const Opened<InputFile> opened = files.OpenInputFile(
      path, readings == BeforeReadings::Twice ? InputKind::RegularFile : InputKind::AnyFile);
  if (opened.not_regular) {
    run.messages.Error("The BEFORE file of -diff \"" + path + "\" is no regular file (" +
                       opened.reason +
                       "): with -un it is read twice, for the script and for the uninstall "
                       "file; save it to a file first");
    return RegFileStatus::NotRegFile;
  }
  if (!opened.file) {
    run.messages.Error(std::string(kOpeningFailed) + " \"" + path + "\": " + opened.reason);
    return RegFileStatus::OpeningFailed;
  }
  DigestedInput digested(*opened.file);
  FirstBytesRecorder file(digested);
  try {
    RegFileReader reader(file, run.text.text);
    // The file's own findings, named as its file: the script's messages
    // are about the source.
    const std::string lead = "BEFORE file " + path + ": ";
    DamageNotes damage(reader.Skipped());
    BeforeIndexer indexer(diff, run.text.text, run.messages, lead, damage);
    KeysSeen seen;
    std::optional<KeyFilterStage> filter;
    RegEntrySink* front = &indexer;
    if (run.filter != nullptr && !run.filter->Empty()) {
      front = &filter.emplace(*run.filter, indexer, run.text.text, &diff);
    }
    seen.next = front;
    indexer.SetTypedText(reader.ReadHeader());
    reader.ReadEntries(seen);
    diff.KeepBeforeBytes(digested.Bytes());
    const RegHeaderFinding finding = FindRegHeader(file.FirstBytes());
    // A file with neither a header nor a key is no export: comparing with
    // it would make every key of the source new.
    if (!seen.any && finding != RegHeaderFinding::Header) {
      run.messages.Error(NotRegFileError(path));
      return RegFileStatus::NotRegFile;
    }
    const std::string header = HeaderWarning(finding);
    if (!header.empty()) run.messages.Warning(lead + header);
    if (reader.EndedInLine()) {
      run.messages.Warning(lead + "it may be cut short: its last line has no line end");
    }
    for (const std::string& skipped : reader.Skipped().Warnings(run.text.text)) {
      run.messages.Warning(lead + skipped);
    }
    WritePassedOverWarning(run.messages, "BEFORE", indexer.Passed());
    // What the damage hides would pass for added by the install, and the
    // uninstall file would delete it.
    if (diff.OnDamage() == CaptureDiff::Damage::Stops) {
      const std::string first = damage.First(reader, run.text.text);
      if (!first.empty()) {
        run.messages.Error(DamageError("The BEFORE file \"" + path + "\" of -diff", first));
        return RegFileStatus::NotRegFile;
      }
    }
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
  DigestedInput digested(*opened.file);
  RegFileReader reader(digested, run.text.text);
  RegEntryConverter converter(run, out);
  RestoreStage restore(diff, run.text.text, converter);
  std::optional<KeyFilterStage> filter;
  RegEntrySink* front = &restore;
  if (run.filter != nullptr && !run.filter->Empty())
    front = &filter.emplace(*run.filter, restore, run.text.text);
  converter.SetTypedText(reader.ReadHeader());
  reader.ReadEntries(*front);
  // Another file, or the same one written anew, would put back what the
  // index never saw.
  if (!(digested.Bytes() == diff.BeforeBytes())) {
    throw ConversionError(
        "the BEFORE file of -diff changed after it was read for the script; run again");
  }
}

}  // namespace kalvoren
