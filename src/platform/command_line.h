// The program's arguments as UTF-8 text, which the run takes every form of
// an argument from, and the narrow form of an argument given in UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kalvoren {

// The UTF-8 form of the arguments after the program name, one entry per
// argument of `narrow` (the arguments as the C runtime hands them over).
// On Windows they are read from the wide command line, or, when it does not
// hold as many arguments, are `narrow` read in the code page. On POSIX they
// are `narrow` itself: the system passes the bytes typed, in the locale's
// encoding, which is UTF-8; bytes that are no UTF-8 stay as they are, for
// the run to refuse.
[[nodiscard]] std::vector<std::string> Utf8Arguments(const std::vector<std::string>& narrow);

// The UTF-8 form of a wide argument, every character kept. A surrogate
// without its partner is no text; it is written as the three bytes a
// surrogate would take, which are no UTF-8 either, so that the run refuses
// the argument as it refuses bad bytes on POSIX rather than taking it with
// a character changed.
[[nodiscard]] std::string WideArgumentAsUtf8(std::u16string_view units);

// `utf8` (a line of an argument file) in the form the program's narrow
// arguments take, which is also the form file names are opened by: on
// Windows the code page; where it lacks a character of a folder or file
// name that exists, that name's short (8.3) form, when the volume keeps
// one, else "?" for each such character; on POSIX the bytes themselves, as
// a shell would have handed them over.
[[nodiscard]] std::string NarrowArgument(std::string_view utf8);

}  // namespace kalvoren
