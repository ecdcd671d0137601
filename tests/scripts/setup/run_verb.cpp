// Starts the right-click command of REG files the way the shell does: reads
// the command of the verb "Kalvoren" from HKEY_CLASSES_ROOT, puts the given
// file path in place of %1 and hands the one command line to CreateProcess,
// unsplit. Waits for the command and exits with its exit code; exits 125 when
// the verb cannot be read or the command cannot be started.
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: run_verb reg-file\n", stderr);
    return 125;
  }
  char data[2048] = {};
  DWORD size = sizeof data - 1;
  if (RegGetValueA(HKEY_CLASSES_ROOT, "regfile\\shell\\Kalvoren\\command", nullptr, RRF_RT_REG_SZ,
                   nullptr, data, &size) != ERROR_SUCCESS) {
    std::fputs("run_verb: the verb's command cannot be read\n", stderr);
    return 125;
  }
  std::string command = data;
  const auto placeholder = command.find("%1");
  if (placeholder == std::string::npos) {
    std::fputs("run_verb: the command has no %1\n", stderr);
    return 125;
  }
  command.replace(placeholder, 2, argv[1]);
  std::printf("command: %s\n", command.c_str());
  std::fflush(stdout);

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "run_verb: cannot start the command (error %lu)\n", GetLastError());
    return 125;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exit_code = 125;
  GetExitCodeProcess(process.hProcess, &exit_code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(exit_code);
}
