// Converting one REG file into NSIS commands between the two banners.
#pragma once

#include <string>
#include <string_view>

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
  NotRegFile = 9,            // no registry editor header and no key: nothing was written
};

// The begin banner comes once the file proves to be a REG file: at once when
// it begins with a registry editor header, else with its first key. A file
// with neither (an empty file, a script, binary data) writes nothing to
// `out` and gives NotRegFile. A failure after the begin banner is thrown as
// ConversionError once the end banner is written; one before it (a read
// failure before the first key of a file without a header) is thrown the
// same, with nothing written. Messages name the file by `path`.
[[nodiscard]] RegFileStatus ConvertRegFile(const RunContext& run, ScriptStream& out,
                                           FileSystem& files, const std::string& path);

// The same for a file already open, named `name` in messages; OpeningFailed
// when its first bytes cannot be read.
[[nodiscard]] RegFileStatus ConvertRegInput(const RunContext& run, ScriptStream& out,
                                            InputFile& file, std::string_view name = {});

}  // namespace kalvoren
