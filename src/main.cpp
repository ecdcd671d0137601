// The program: the interrupt handlers, the machine's host, built once, and
// one run of the driver. No exception leaves it: the driver turns the run's
// own into exit codes, and one while the host is built ends it the same way.
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/system_host.h"
#include "platform/command_line.h"
#include "platform/interrupts.h"

namespace {

// Straight to the standard error sink, which writes the bytes as they are.
void WriteError(const std::string& text) {
  try {
    (void)kalvoren::MakeSystemFileSystem()->OpenStandardError()->Write("Error:\r\n\t" + text +
                                                                       "\r\n");
  } catch (...) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  kalvoren::InstallInterruptCleanup();
  try {
    const std::unique_ptr<kalvoren::Environment> environment = kalvoren::MakeSystemEnvironment();
    const std::unique_ptr<kalvoren::Host> host =
        kalvoren::MakeSystemHost(kalvoren::MakeSystemFileSystem(), *environment);
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return kalvoren::RunDriver(arguments, *host, kalvoren::Utf8Arguments(arguments));
  } catch (const std::bad_alloc&) {
    WriteError("Memory problem");
    return kalvoren::kExitNoMemoryForOutput;
  } catch (const std::exception& failure) {
    WriteError(failure.what());
    return kalvoren::kExitConversionFailed;
  }
}
