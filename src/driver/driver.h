// One run of kalvoren: identity text, source classification, options, the
// output stream, special-folder discovery, one converter, the exit code.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver/converters.h"
#include "platform/byte_sink.h"
#include "script/text_stream.h"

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

// `arguments` are the command line without the program name.
[[nodiscard]] int RunDriver(const std::vector<std::string>& arguments, MessageStream& messages,
                            const std::function<std::unique_ptr<ByteSink>()>& open_standard_output,
                            Converters& converters);

// The full path with its extension changed to ".nsh"; a path whose last dot,
// backslash, slash or colon is no dot gets ".nsh" appended.
[[nodiscard]] std::string NshPathFor(std::string_view full_path);

// The program's entry: platform streams, platform registry, real converters.
[[nodiscard]] int KalvorenMain(int argc, char** argv);

}  // namespace kalvoren
