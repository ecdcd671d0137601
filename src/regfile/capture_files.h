// The earlier state of option -diff, a REG file (BEFORE): read into the
// diff's index before the script begins, and, with -un, once more after the
// source, for the uninstall file's lines that put back what the install
// changed or deleted. The second reading costs no memory, where holding
// BEFORE's lines for it would cost BEFORE's size again; a file that cannot
// be read twice is refused instead, and the second reading must find the
// bytes the first one read. Both readings leave out the keys the run's
// filter names, so both see the same keys.
#pragma once

#include <string>
#include <string_view>

#include "capture/capture_diff.h"
#include "capture/capture_stages.h"
#include "platform/file_system.h"
#include "regfile/reg_file_converter.h"
#include "script/run_context.h"
#include "script/text_stream.h"

namespace kalvoren {

// Reads BEFORE into `diff`. OpeningFailed ("Error opening the BEFORE file
// of -diff") when it cannot be opened or read; the file's own warnings (its
// header, its skipped lines) are given with its name. With
// BeforeReadings::Twice the file is read again for the uninstall file, and
// when the diff looks for keys held under two roots it is first read for
// those; a file read more than once that is no regular file (a pipe, whose
// bytes the second reading would not see again, or a FIFO, whose second
// opening could wait for ever) is refused unopened: NotRegFile. So is a damaged file (see
// diff_damage.h), unless the diff ignores damage.
enum class BeforeReadings { Once, Twice };
[[nodiscard]] RegFileStatus IndexRegFile(const RunContext& run, CaptureDiff& diff,
                                         FileSystem& files, const std::string& path,
                                         BeforeReadings readings);

// Writes the restore lines from BEFORE into `out` (the uninstall file,
// whose banners the caller writes), with the forms and escapes of the
// script. `run` is the uninstall file's own context, whose notes on lost
// types name the values it cannot put back exactly. A read failure throws
// ConversionError, and so does a file whose bytes are not those the index
// was read from.
void RestoreFromRegFile(const RunContext& run, ScriptStream& out, CaptureDiff& diff,
                        FileSystem& files, const std::string& path);

}  // namespace kalvoren
