// The parts of a run that options -diff, -x, -keep-noise and -map add: the
// arguments of those options read into the run's filter and text rules, the
// earlier state read before the script, and the uninstall file that puts
// that state back.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "capture/capture_diff.h"
#include "capture/key_filter.h"
#include "platform/file_system.h"
#include "regfile/capture_files.h"
#include "script/run_context.h"
#include "script/text_rules.h"
#include "script/text_stream.h"

namespace kalvoren {

// The arguments of the options, as the command line gives them in the run's
// text.
struct CaptureOptions {
  std::optional<std::string> before_path;  // -diff, as typed
  std::vector<std::string> excluded;       // -x
  std::vector<std::string> maps;           // -map
  bool keep_noise = false;                 // -keep-noise
};

// Puts the -x keys (and, for a diff, the noise keys) into `filter` and the
// maps into `rules`. Each refused argument is named in an error; false when
// there was one.
[[nodiscard]] bool TakeCaptureOptions(const CaptureOptions& options, MessageStream& messages,
                                      KeyFilter& filter, TextRules& rules);

// Reads BEFORE into `diff`, `readings` telling whether the uninstall file
// reads it again; the exit code when the run ends there.
[[nodiscard]] std::optional<int> ReadBefore(const RunContext& run, CaptureDiff& diff,
                                            FileSystem& files, const std::string& before_path,
                                            BeforeReadings readings);

// The uninstall file of a diff: what the install added goes, then what it
// changed or deleted comes back from BEFORE, between the banners. Values
// whose type the file cannot write back are named in a warning. A failure
// to read BEFORE again throws ConversionError.
void WriteRestoringUninstall(const RunContext& run, ScriptStream& out, CaptureDiff& diff,
                             FileSystem& files, const std::string& before_path);

}  // namespace kalvoren
