// Converting one REG file into NSIS commands between the two banners.
#pragma once

#include <string>

#include "platform/file_system.h"
#include "script/run_context.h"
#include "script/text_stream.h"

namespace kalvoren {

// Status 0 on success; 1 "Error opening reg file"; 2 and 3 "Memory problem".
// A failure after the begin banner is thrown as ConversionError once the end
// banner is written.
[[nodiscard]] int ConvertRegFile(RunContext& run, ScriptStream& out, const std::string& path);

// The same for a file already open; status 1 when its first bytes cannot be
// read.
[[nodiscard]] int ConvertRegInput(RunContext& run, ScriptStream& out, InputFile& file);

}  // namespace kalvoren
