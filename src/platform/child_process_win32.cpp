// The command starts suspended and is put into a job before it runs a single
// instruction, so that every process it starts is in the job as well; the
// wait then polls the job's count of active processes, which stays right
// for processes that outlive the one that started them.
#include <windows.h>

#include "platform/child_process.h"
#include "platform/system_error.h"
#include "platform/utf8_decoder.h"

namespace kalvoren {
namespace {

constexpr DWORD kPollMilliseconds = 100;

std::wstring Wide(std::string_view utf8) {
  std::u16string units;
  Utf8Decoder decoder;
  decoder.Feed(utf8, units);
  decoder.Finish(units);
  return std::wstring(units.begin(), units.end());
}

// Closes a handle when it goes.
struct OwnedHandle {
  HANDLE handle = nullptr;
  explicit OwnedHandle(HANDLE h) : handle(h) {}
  ~OwnedHandle() {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
};

// Whether the job still holds a running process; false once it is empty or
// cannot be asked.
bool JobRuns(HANDLE job) {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
  if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting,
                                 sizeof(accounting), nullptr)) {
    return false;
  }
  return accounting.ActiveProcesses != 0;
}

}  // namespace

CommandOutcome RunCommandAndWait(const std::vector<std::string>&,
                                 const std::vector<std::string>& utf8) {
  CommandOutcome outcome;
  std::wstring line = Wide(JoinedCommandLine(utf8));
  const OwnedHandle job(CreateJobObjectW(nullptr, nullptr));
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                      nullptr, &startup, &process)) {
    outcome.failure = LastSystemError();
    return outcome;
  }
  const OwnedHandle process_handle(process.hProcess);
  const OwnedHandle thread_handle(process.hThread);
  // Without a job (one the system refuses) the command alone is waited for.
  const bool in_job =
      job.handle != nullptr && AssignProcessToJobObject(job.handle, process.hProcess);
  ResumeThread(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  outcome.kind = CommandOutcome::Kind::Ended;
  outcome.exit_code = code;
  while (in_job && JobRuns(job.handle)) Sleep(kPollMilliseconds);
  return outcome;
}

void WaitForWineServer() {}

}  // namespace kalvoren
