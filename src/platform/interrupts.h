// A run that is interrupted leaves none of its temporary files behind. On
// POSIX the signals SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE and SIGXFSZ (a
// file size limit), on Windows Ctrl+C, Ctrl+Break and closing the console,
// run a handler that removes every temporary file registered at that moment,
// with calls that are safe there, and then ends the process as the
// interruption would have ended it: by the signal's own default action, or
// with STATUS_CONTROL_C_EXIT. The old output files are never touched, since
// a temporary file takes their place only inside a commit, which interrupts
// wait for.
#pragma once

#include <string>

namespace kalvoren {

// Installs the handlers; the program calls it once, first thing. A signal
// that the process was started with ignored stays ignored (nohup, a
// background job), so that the run goes on as its caller asked.
void InstallInterruptCleanup();

// Registers `path` while the object lives: an interrupt removes that file,
// or that folder once the files registered in it are gone.
// `path` must not change or go away meanwhile. When the table of paths is
// full, the file is not registered.
class RemovedOnInterrupt {
 public:
  explicit RemovedOnInterrupt(const std::string& path);
  ~RemovedOnInterrupt();
  RemovedOnInterrupt(const RemovedOnInterrupt&) = delete;
  RemovedOnInterrupt& operator=(const RemovedOnInterrupt&) = delete;

 private:
  int slot_;
};

// While an object lives, interrupts wait, and arrive when the last one is
// gone: the steps in between (creating and registering a temporary file,
// committing the outputs) happen whole or not at all. Objects may nest.
class HeldInterrupts {
 public:
  HeldInterrupts();
  ~HeldInterrupts();
  HeldInterrupts(const HeldInterrupts&) = delete;
  HeldInterrupts& operator=(const HeldInterrupts&) = delete;
};

}  // namespace kalvoren
