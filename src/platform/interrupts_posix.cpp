// The handler runs on the program's one thread, between any two of its
// instructions: it reads the table through atomics and calls only unlink,
// rmdir, sigaction and raise, which are safe there.
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>

#include "platform/interrupts.h"

namespace kalvoren {
namespace {

constexpr std::array<int, 6> kSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ};

// A run has two outputs at most; the tests make more at a time.
std::array<std::atomic<const char*>, 16> registered{};

int held_depth = 0;
sigset_t mask_before_hold;

void RemoveAndEnd(int signal_number) {
  for (std::atomic<const char*>& slot : registered) {
    if (const char* path = slot.load()) (void)::unlink(path);
  }
  // A registered folder goes once the files in it are gone.
  for (std::atomic<const char*>& slot : registered) {
    if (const char* path = slot.load()) (void)::rmdir(path);
  }
  // SA_RESETHAND has put back the default action; the raised signal waits
  // until the handler returns and then ends the process with its status.
  (void)::raise(signal_number);
}

sigset_t HandledSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : kSignals) sigaddset(&set, signal_number);
  return set;
}

}  // namespace

void InstallInterruptCleanup() {
  for (const int signal_number : kSignals) {
    struct sigaction before {};
    if (::sigaction(signal_number, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RemoveAndEnd;
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    // Every other of the signals waits while the handler runs, so that the
    // files are removed once and the first signal's status is the one seen.
    action.sa_mask = HandledSignals();
    (void)::sigaction(signal_number, &action, nullptr);
  }
}

RemovedOnInterrupt::RemovedOnInterrupt(const std::string& path) : slot_(-1) {
  for (std::size_t i = 0; i < registered.size(); ++i) {
    const char* empty = nullptr;
    if (registered[i].compare_exchange_strong(empty, path.c_str())) {
      slot_ = static_cast<int>(i);
      return;
    }
  }
}

RemovedOnInterrupt::~RemovedOnInterrupt() {
  if (slot_ >= 0) registered[static_cast<std::size_t>(slot_)].store(nullptr);
}

HeldInterrupts::HeldInterrupts() {
  if (held_depth++ != 0) return;
  const sigset_t set = HandledSignals();
  (void)::sigprocmask(SIG_BLOCK, &set, &mask_before_hold);
}

HeldInterrupts::~HeldInterrupts() {
  if (--held_depth != 0) return;
  (void)::sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr);
}

}  // namespace kalvoren
