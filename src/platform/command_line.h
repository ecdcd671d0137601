// The program's arguments in UTF-8, for runs that name registry keys outside
// the code page.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kalvoren {

// The arguments after the program name in UTF-8: on Windows read from the
// wide command line; empty where the narrow arguments already are the
// bytes typed (POSIX) or when the wide command line does not hold `count`
// arguments.
[[nodiscard]] std::vector<std::string> Utf8Arguments(std::size_t count);

}  // namespace kalvoren
