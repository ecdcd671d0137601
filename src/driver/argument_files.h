// Arguments from files: every argument "@name" is replaced by the lines of
// the file `name`, one argument per line, before any argument is read. The
// file is UTF-8 text (a byte order mark at its start is passed over); each
// line is an argument as it stands, blanks and backslashes included, so
// that registry keys and paths reach the program untouched by a shell or by
// makensis. A line ends at a line feed, with a carriage return before it
// counted as part of the end; an empty line gives no argument. Lines that
// begin with "@" are arguments like any other, never files again, and so is
// a lone "@".
//
// Every argument, typed or from a file, is UTF-8 text, and reaches the run
// in the same forms: a byte sequence that is no UTF-8 is refused rather
// than replaced, since a name with a character changed would open, write or
// match something other than what was meant. A run's argument files hold
// at most kMostArgumentFileBytes together, and reading stops at the first
// NUL byte, so that neither a huge file nor a device such as /dev/zero can
// take the machine's memory.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace kalvoren {

// The bytes all argument files of a run may hold together: 1 MiB, room for
// ten thousand arguments of a hundred characters, far beyond the options
// and keys of a real run.
inline constexpr std::size_t kMostArgumentFileBytes = std::size_t{1} << 20;

// The arguments of a run in their three forms, one entry per argument in
// each: `narrow`, as the file system takes names; `ansi`, in the code page,
// for text in the default run's text; `utf8`, for text in UTF-8. An argument
// from a file comes in all three from its UTF-8 line; one of the command
// line keeps its own bytes in `narrow` and takes the other two from its
// UTF-8 form, as a file's line would.
struct RunArguments {
  std::vector<std::string> narrow;
  std::vector<std::string> ansi;
  std::vector<std::string> utf8;
  // Per argument: it came from an argument file, which a tool wrote, not a
  // person typed.
  std::vector<bool> from_file;
};

// Why the arguments could not be had: an argument file that cannot be read,
// is too large or holds a NUL byte (File), or an argument, typed or a file's
// line, that is no UTF-8 text (Text).
enum class ArgumentFault { File, Text };
struct ArgumentFailure {
  ArgumentFault fault;
  std::string message;
};

// Expands `command_line` into `out`. `utf8_command_line` is the UTF-8 form
// of the command line (the wide command line on Windows); when it is empty
// or does not hold one entry per argument, the command line's own bytes are
// its UTF-8 form, as on POSIX. Returns the failure that ends the run; `out`
// is incomplete then.
[[nodiscard]] std::optional<ArgumentFailure> ExpandArgumentFiles(
    const std::vector<std::string>& command_line, const std::vector<std::string>& utf8_command_line,
    FileSystem& files, RunArguments& out);

}  // namespace kalvoren
