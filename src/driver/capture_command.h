// Option -capture: `kalvoren -capture [options] -- COMMAND [ARG...]` takes
// a snapshot of the watched keys, runs COMMAND (a vendor's setup) and waits
// for it and for every process it started, takes a second snapshot and
// converts the second with -diff against the first, with the options given:
// the script, and with -un the uninstall file that puts the first state
// back. The snapshots are REG files in a private folder of the system's
// temporary folder, removed when the run ends, however it ends (an
// interrupt included). The options are checked on the first snapshot before
// COMMAND runs, so that a mistyped option never costs a setup's run; when
// COMMAND cannot be started, no output is written. Watched by default:
// HKEY_LOCAL_MACHINE\SOFTWARE (with -64 in the 64-bit view, which holds the
// 32-bit one below Wow6432Node) and the whole of HKEY_CURRENT_USER;
// `-watch KEY`, once or more, names the keys instead.
#pragma once

#include <functional>
#include <string_view>

#include "driver/argument_files.h"
#include "driver/host.h"
#include "script/text_stream.h"

namespace kalvoren {

inline constexpr std::string_view kCaptureOption = "-capture";

// How far a conversion goes: all the way, or only through the reading of
// its options and the checks of its files, before any output is opened.
enum class RunStage { CheckOnly, Whole };

// A conversion run with the arguments given, its messages into `messages`.
using ConversionRun = std::function<int(const RunArguments&, MessageStream&, RunStage)>;

// Runs a capture whose arguments (`arguments`, the first being -capture)
// are expanded; returns the exit code.
[[nodiscard]] int RunCapture(const RunArguments& arguments, Host& host, MessageStream& messages,
                             const ConversionRun& convert);

}  // namespace kalvoren
