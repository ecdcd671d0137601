#include "driver/capture_run.h"

#include <cstdint>
#include <new>
#include <stdexcept>

#include "driver/driver.h"
#include "regfile/capture_files.h"
#include "script/folder_maps.h"
#include "script/script_lines.h"

namespace kalvoren {

bool TakeCaptureOptions(const CaptureOptions& options, MessageStream& messages, KeyFilter& filter,
                        TextRules& rules) {
  bool taken = true;
  for (const std::string& key : options.excluded) {
    if (!filter.AddRule(key)) {
      messages.Error("-x " + key +
                     ": no key with its root, such as HKCU\\Software\\App or "
                     "HKEY_LOCAL_MACHINE\\Software\\App\\*");
      // The loop goes on after a refusal, so that one run names every bad argument.
      taken = false;
    }
  }
  if (options.before_path && !options.keep_noise) filter.AddNoise();
  for (const std::string& argument : options.maps) {
    // The argument is read in the encoding of rules.text, which must therefore be settled before
    // this call.
    FolderMapReading reading = ReadFolderMap(argument, rules.text);
    if (!reading.map) {
      messages.Error("-map " + argument + " is refused: " + reading.refusal);
      taken = false;
      continue;
    }
    rules.maps.push_back(std::move(*reading.map));
  }
  OrderFolderMaps(rules.maps);
  return taken;
}

std::optional<int> ReadBefore(const RunContext& run, CaptureDiff& diff, FileSystem& files,
                              const std::string& before_path, BeforeReadings readings) {
  try {
    // A file that cannot be read ends the run as a source would (exit 1),
    // one that is no REG file, or no regular file read twice, with exit 9.
    const RegFileStatus status = IndexRegFile(run, diff, files, before_path, readings);
    if (status != RegFileStatus::Converted) return static_cast<int>(status);
  } catch (const std::bad_alloc&) {
    run.messages.Error("Memory problem");
    return kExitNoSuchSource;
  } catch (const std::length_error&) {
    run.messages.Error("Memory problem");
    return kExitNoSuchSource;
  }
  return std::nullopt;
}

void WriteRestoringUninstall(const RunContext& run, ScriptStream& out, CaptureDiff& diff,
                             FileSystem& files, const std::string& before_path) {
  BeginBanner(out);
  UninstallVersionCheck(out);
  diff.WriteRemovals(run, out);
  // The file's own notes on lost types name every value it cannot put back.
  RunContext restore{run.messages, run.text,   run.view,
                     run.context,  run.plugin, TypeLossNotes(SIZE_MAX),
                     run.filter,   nullptr};
  // BEFORE's values come back as BEFORE holds them: a map makes a captured
  // folder the target machine's in what the install writes, but the text
  // BEFORE held never named the installed folder.
  restore.text.maps.clear();
  restore.text.Seal();
  RestoreFromRegFile(restore, out, diff, files, before_path);
  EndBanner(out);
  const TypeLossNotes& lost = restore.type_losses;
  if (lost.Count() == 0) return;
  std::string message = "The uninstall file cannot put back ";
  message += std::to_string(lost.Count());
  message += lost.Count() == 1 ? " value" : " values";
  message += " exactly: NSIS cannot write ";
  message += lost.Count() == 1 ? "its type" : "their types";
  message += " without the System plug-in (-noplugin), and ";
  message += lost.Count() == 1 ? "it is" : "they are";
  message += " written back as REG_BINARY with the same bytes:";
  for (const std::string& place : lost.FirstPlaces()) message += "\n\t" + place;
  run.messages.Warning(message);
}

}  // namespace kalvoren
