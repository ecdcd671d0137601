#include "regfile/capture_files.h"

#include <memory>
#include <optional>

#include "base/conversion_error.h"
#include "capture/diff_damage.h"
#include "capture/hive_names.h"
#include "regfile/commands/entry_chain.h"
#include "regfile/commands/reg_entry_converter.h"
#include "regfile/reading/reg_file_reader.h"
#include "regfile/reading/reg_header_check.h"

namespace kalvoren {
namespace {

constexpr std::string_view kOpeningFailed = "Error opening the BEFORE file of -diff";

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

RegFileStatus IndexRegFile(const RunContext& run, CaptureDiff& diff, FileSystem& files,
                           const std::string& path, BeforeReadings readings) {
  // Which keys the file holds under two roots is read first, before the
  // index: then the file is read more than once even without -un.
  const bool scans_hives = diff.Hives().renames;
  const bool read_again = readings == BeforeReadings::Twice || scans_hives;
  const Opened<InputFile> opened =
      files.OpenInputFile(path, read_again ? InputKind::RegularFile : InputKind::AnyFile);
  if (opened.not_regular) {
    run.messages.Error("The BEFORE file of -diff \"" + path + "\" is no regular file (" +
                       opened.reason +
                       "): it is read more than once (for the keys it holds under two roots, "
                       "and with -un for the uninstall file); save it to a file first");
    return RegFileStatus::NotRegFile;
  }
  if (!opened.file) {
    run.messages.Error(std::string(kOpeningFailed) + " \"" + path + "\": " + opened.reason);
    return RegFileStatus::OpeningFailed;
  }
  DigestedInput digested(*opened.file);
  FirstBytesRecorder file(digested);
  if (scans_hives) diff.Hives() = ScanHiveFacts(run, files, path);
  try {
    RegFileReader reader(file, run.text.text);
    // The file's own findings, named as its file: the script's messages
    // are about the source.
    const std::string lead = "BEFORE file " + path + ": ";
    DamageNotes damage(reader.Skipped());
    EntryChain chain(run, ChainRole::BeforeIndex, nullptr, &diff, &damage, lead);
    chain.SetTypedText(reader.ReadHeader());
    reader.ReadEntries(chain.Front());
    diff.KeepBeforeBytes(digested.Bytes());
    const RegHeaderFinding finding = FindRegHeader(file.FirstBytes());
    // A file with neither a header nor a key is no export: comparing with
    // it would make every key of the source new.
    if (!chain.AnyKey() && finding != RegHeaderFinding::Header) {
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
    WritePassedOverWarning(run.messages, "BEFORE", chain.Passed());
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
  EntryChain chain(run, ChainRole::Restore, &converter, &diff);
  chain.SetTypedText(reader.ReadHeader());
  reader.ReadEntries(chain.Front());
  // Another file, or the same one written anew, would put back what the
  // index never saw.
  if (!(digested.Bytes() == diff.BeforeBytes())) {
    throw ConversionError(
        "the BEFORE file of -diff changed after it was read for the script; run again");
  }
}

}  // namespace kalvoren
