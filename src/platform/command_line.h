// The program's arguments in UTF-8, for runs that name registry keys outside
// the code page, and the narrow form of an argument given in UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kalvoren {

// The arguments after the program name in UTF-8: on Windows read from the
// wide command line; empty where the narrow arguments already are the
// bytes typed (POSIX) or when the wide command line does not hold `count`
// arguments.
[[nodiscard]] std::vector<std::string> Utf8Arguments(std::size_t count);

// `utf8` (a line of an argument file) in the form the program's narrow
// arguments take, which is also the form file names are opened by: on
// Windows the code page; where it lacks a character of a folder or file
// name that exists, that name's short (8.3) form, when the volume keeps
// one, else "?" for each such character; on POSIX the bytes themselves, as
// a shell would have handed them over.
[[nodiscard]] std::string NarrowArgument(std::string_view utf8);

}  // namespace kalvoren
