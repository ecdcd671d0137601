// The entry point of every test program: runs the GoogleTest cases the
// command line selects, with standard output in binary mode, and ends the
// process with no thread but its own.
#include <windows.h>
// (windows.h first: tlhelp32.h needs its types.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <tlhelp32.h>

#include <cstdio>

namespace {

// GoogleTest's Windows port starts a thread per test thread that waits for
// that thread's end. Under Wine, a process that exits while such a thread
// still waits now and then dies of a segmentation fault after its last
// line, which CTest reports as a failed case; so they are ended first, one
// after the other.
void EndOtherThreads() {
  const DWORD process = GetCurrentProcessId();
  const DWORD self = GetCurrentThreadId();
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != process || entry.th32ThreadID == self) continue;
    HANDLE thread = OpenThread(THREAD_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ThreadID);
    if (thread == nullptr) continue;
    TerminateThread(thread, 0);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  CloseHandle(snapshot);
}

}  // namespace

int main(int argc, char** argv) {
  // In text mode every line of GoogleTest's report would end in "\r\n";
  // CTest's test discovery reads the case list only with bare line feeds.
  _setmode(_fileno(stdout), _O_BINARY);
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::fflush(stdout);
  std::fflush(stderr);
  EndOtherThreads();
  return result;
}
