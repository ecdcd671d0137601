// The console runs the handler on a thread of its own while the program goes
// on. One critical section orders the two: the program holds it while it
// registers a file, drops one or commits; the handler takes it and never
// gives it back, so that the program stops at its next step while the
// process ends.
#include <windows.h>

#include <array>

#include "platform/interrupts.h"

namespace kalvoren {
namespace {

#ifndef STATUS_CONTROL_C_EXIT
constexpr DWORD STATUS_CONTROL_C_EXIT = 0xC000013A;
#endif

struct Table {
  Table() { InitializeCriticalSection(&lock); }
  CRITICAL_SECTION lock;
  std::array<const char*, 16> paths{};
};

Table& Registered() {
  static Table table;
  return table;
}

BOOL WINAPI RemoveAndEnd(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: break;
    default: return FALSE;
  }
  Table& table = Registered();
  EnterCriticalSection(&table.lock);
  // The program still holds the files open, shared for deletion: each goes
  // when the process closes its handle, which ending it does.
  for (const char* path : table.paths) {
    if (path != nullptr) DeleteFileA(path);
  }
  // A registered folder goes once the files in it are gone.
  for (const char* path : table.paths) {
    if (path != nullptr) RemoveDirectoryA(path);
  }
  // No exit code of the program's own and none of its cleanup, which could
  // run into the program's thread halfway through a step.
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

}  // namespace

void InstallInterruptCleanup() {
  (void)Registered();
  SetConsoleCtrlHandler(RemoveAndEnd, TRUE);
}

RemovedOnInterrupt::RemovedOnInterrupt(const std::string& path) : slot_(-1) {
  Table& table = Registered();
  EnterCriticalSection(&table.lock);
  for (std::size_t i = 0; i < table.paths.size(); ++i) {
    if (table.paths[i] == nullptr) {
      table.paths[i] = path.c_str();
      slot_ = static_cast<int>(i);
      break;
    }
  }
  LeaveCriticalSection(&table.lock);
}

RemovedOnInterrupt::~RemovedOnInterrupt() {
  if (slot_ < 0) return;
  Table& table = Registered();
  EnterCriticalSection(&table.lock);
  table.paths[static_cast<std::size_t>(slot_)] = nullptr;
  LeaveCriticalSection(&table.lock);
}

HeldInterrupts::HeldInterrupts() {
  EnterCriticalSection(&Registered().lock);
}

HeldInterrupts::~HeldInterrupts() {
  LeaveCriticalSection(&Registered().lock);
}

}  // namespace kalvoren
