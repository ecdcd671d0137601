// Converting one REG file into NSIS commands between the two banners.
#pragma once

#include <string>

#include "platform/file_system.h"
#include "script/run_context.h"
#include "script/text_stream.h"

namespace kalvoren {

// What the conversion reports before its begin banner; the number is the
// run's exit code.
enum class RegFileStatus : int {
  Converted = 0,
  OpeningFailed = 1,         // "Error opening reg file"
  NoMemoryForReader = 2,     // "Memory problem"
  NoMemoryForConverter = 3,  // "Memory problem"
};

// A failure after the begin banner is thrown as ConversionError once the end
// banner is written.
[[nodiscard]] RegFileStatus ConvertRegFile(const RunContext& run, ScriptStream& out,
                                           FileSystem& files, const std::string& path);

// The same for a file already open; OpeningFailed when its first bytes
// cannot be read.
[[nodiscard]] RegFileStatus ConvertRegInput(const RunContext& run, ScriptStream& out,
                                            InputFile& file);

}  // namespace kalvoren
