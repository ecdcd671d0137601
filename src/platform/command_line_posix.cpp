// POSIX hands the program the bytes typed, in the locale's encoding: UTF-8.
#include "platform/command_line.h"

namespace kalvoren {

std::vector<std::string> Utf8Arguments(const std::vector<std::string>& narrow) {
  return narrow;
}

std::string NarrowArgument(std::string_view utf8) {
  return std::string(utf8);
}

}  // namespace kalvoren
