// POSIX hands the program the bytes typed: there is no other form to read.
#include "platform/command_line.h"

namespace kalvoren {

std::vector<std::string> Utf8Arguments(std::size_t) {
  return {};
}

std::string NarrowArgument(std::string_view utf8) {
  return std::string(utf8);
}

}  // namespace kalvoren
