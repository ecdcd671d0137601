// The program: the machine's host, built once, and one run of the driver.
#include <memory>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/system_host.h"
#include "platform/command_line.h"

int main(int argc, char** argv) {
  const std::unique_ptr<kalvoren::Environment> environment = kalvoren::MakeSystemEnvironment();
  const std::unique_ptr<kalvoren::Host> host =
      kalvoren::MakeSystemHost(kalvoren::MakeSystemFileSystem(), *environment);
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return kalvoren::RunDriver(arguments, *host, kalvoren::Utf8Arguments(arguments.size()));
}
