// The NSIS command that carries one of the run's warnings into a script: a
// !warning line, which makensis prints and counts like its own warnings (and
// which fails a build with -WX). The message is taken as text, never as
// NSIS syntax: nothing in it can end the command, expand a compile-time
// symbol or become an escape.
#pragma once

#include <string>
#include <string_view>

#include "platform/text.h"

namespace kalvoren {

// The longest part of a message a !warning line shows, in bytes; a longer
// message is cut between two characters and ends in "...". Escaped, the
// line stays far below the 16,382 characters makensis reads on one line.
inline constexpr std::size_t kLongestWarningShown = 1000;

// `!warning "<message>"` without a line end, the message in the run's text
// `text`: a dollar sign is written as ${U+0024}, a double quote as $\", a
// carriage return, line feed or tab as $\r, $\n or $\t, and any other
// control character as ${U+00XX}; a byte that is no character of `text`
// (ill-formed UTF-8, or a byte the code page defines no character for) is
// shown as \xHH, so that makensis reads every byte of the line.
[[nodiscard]] std::string WarningCommand(std::string_view message, TextEncoding text);

}  // namespace kalvoren
