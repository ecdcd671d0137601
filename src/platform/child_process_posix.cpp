// posix_spawnp reports a program that cannot be run as its own failure, so
// a command that does not start is told apart from one that fails.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/child_process.h"

extern char** environ;

namespace kalvoren {
namespace {

struct Spawned {
  bool started = false;
  int status = 0;
  int error = 0;
};

Spawned SpawnAndWait(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  argv.reserve(command.size() + 1);
  for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const int error = ::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
  if (error != 0) return {false, 0, error};
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return {true, 0, errno};
  }
  return {true, status, 0};
}

}  // namespace

CommandOutcome RunCommandAndWait(const std::vector<std::string>& narrow,
                                 const std::vector<std::string>&) {
  CommandOutcome outcome;
  const Spawned spawned = SpawnAndWait(narrow);
  if (!spawned.started) {
    outcome.failure = std::strerror(spawned.error);
    return outcome;
  }
  outcome.kind = CommandOutcome::Kind::Ended;
  if (WIFEXITED(spawned.status)) {
    outcome.exit_code = static_cast<std::uint32_t>(WEXITSTATUS(spawned.status));
  } else if (WIFSIGNALED(spawned.status)) {
    outcome.exit_code = 128 + static_cast<std::uint32_t>(WTERMSIG(spawned.status));
  }
  WaitForWineServer();
  return outcome;
}

void WaitForWineServer() {
  // Wine's own launcher honours WINESERVER for the server it starts.
  const char* server = std::getenv("WINESERVER");
  const std::string program = server != nullptr && *server != '\0' ? server : "wineserver";
  // Without Wine there is no server to wait for.
  (void)SpawnAndWait({program, "-w"});
}

}  // namespace kalvoren
