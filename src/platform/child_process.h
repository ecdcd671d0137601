// Running a command and waiting for it and for what it started (option
// -capture runs a vendor's setup this way). On Windows the command's
// processes are put into a job object, and the wait lasts until the job has
// no process left, so that a setup that starts a helper and returns early
// is waited for too. On POSIX the command is waited for, then the Wine
// server of the environment's prefix (as `wineserver -w` waits): Windows
// programs run by Wine live on as that server's clients, and it writes the
// prefix's registry files as it ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kalvoren {

struct CommandOutcome {
  enum class Kind { Ended, NotStarted };
  Kind kind = Kind::NotStarted;
  // Ended: the command's exit code (on POSIX 128 and the signal's number
  // for a command ended by a signal).
  std::uint32_t exit_code = 0;
  // NotStarted: the system's reason.
  std::string failure;
};

// Runs the command `narrow` (POSIX: the command line's bytes, the program
// found on PATH) or `utf8` (Windows: the same arguments in UTF-8, joined
// into one command line with the quoting that programs read back) and waits
// as above. The command inherits the standard streams and the environment.
[[nodiscard]] CommandOutcome RunCommandAndWait(const std::vector<std::string>& narrow,
                                               const std::vector<std::string>& utf8);

// Waits until the Wine server of the environment's prefix has ended, which
// is when the prefix's registry files hold what its registry holds. On
// Windows, and where no server runs, it returns at once.
void WaitForWineServer();

// The command line that hands `arguments` to a program that reads its
// arguments as the C runtime does: each argument quoted when it is empty
// or holds a blank, tab or quote, a quote escaped with a backslash, and the
// backslashes before a quote or the closing quote doubled.
[[nodiscard]] std::string JoinedCommandLine(const std::vector<std::string>& arguments);

}  // namespace kalvoren
