// One run of kalvoren: identity text, source classification, options, the
// output stream, special-folder discovery, one converter, the exit code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "driver/host.h"

namespace kalvoren {

// Exit codes of the driver's own failures; other codes are converter statuses.
enum ExitCode : int {
  kExitSuccess = 0,
  kExitIncorrectInputName = 1,
  kExitNoSuchSource = 2,
  kExitOutputFileExpected = 3,
  kExitNoMemoryForOutput = 4,
  kExitOptionOForKey = 5,
  kExitOutputFailed = 6,
  kExitOutputIsInput = 7,
  kExitConversionFailed = 8,
};

extern const std::string_view kIdentityText;
extern const std::string_view kUsageText;
// What --version writes to standard output: "kalvoren <version>" and a line feed.
extern const std::string_view kVersionText;

// One run: `command_line` are the arguments without the program name, in
// which each "@file" stands for the lines of that file (argument_files.h);
// everything outside the program is reached through `host`. Returns the
// exit code. `utf8_command_line`, when given, are the same arguments in
// UTF-8 (the wide command line on Windows); without it the arguments' own
// bytes are their UTF-8 form. Every text an argument gives (a registry key,
// -x, -map) is taken from it in the run's text.
[[nodiscard]] int RunDriver(const std::vector<std::string>& command_line, Host& host,
                            const std::vector<std::string>& utf8_command_line = {});

// The full path with its extension changed to ".nsh"; a path whose last dot,
// backslash, slash or colon is no dot gets ".nsh" appended.
[[nodiscard]] std::string NshPathFor(std::string_view full_path);

}  // namespace kalvoren
