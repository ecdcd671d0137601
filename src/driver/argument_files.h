// Arguments from files: every argument "@name" is replaced by the lines of
// the file `name`, one argument per line, before any argument is read. The
// file is UTF-8 text (a byte order mark at its start is passed over); each
// line is an argument as it stands, blanks and backslashes included, so
// that registry keys and paths reach the program untouched by a shell or by
// makensis. A line ends at a line feed, with a carriage return before it
// counted as part of the end; an empty line gives no argument. Lines that
// begin with "@" are arguments like any other, never files again, and so is
// a lone "@".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace kalvoren {

// The arguments of a run in their three forms, one entry per argument in
// each: `narrow`, as the file system takes names (the command line's own
// bytes); `ansi`, in the code page, for a registry key named in the
// default text; `utf8`, for a key named in UTF-8 text. An argument from a
// file comes in all three from its UTF-8 line; one of the command line
// keeps its bytes in `narrow` and `ansi`, and its UTF-8 form when the
// command line offers one (else its bytes again).
struct RunArguments {
  std::vector<std::string> narrow;
  std::vector<std::string> ansi;
  std::vector<std::string> utf8;
  // Per argument: it came from an argument file, which a tool wrote, not a
  // person typed.
  std::vector<bool> from_file;
};

// Expands `command_line` into `out`. `utf8_command_line` is the UTF-8 form
// of the command line, or empty when it has none. Returns the message of
// the failure when an argument file cannot be read or holds a NUL byte
// (no UTF-8 text does); `out` is incomplete then.
[[nodiscard]] std::optional<std::string> ExpandArgumentFiles(
    const std::vector<std::string>& command_line, const std::vector<std::string>& utf8_command_line,
    FileSystem& files, RunArguments& out);

}  // namespace kalvoren
