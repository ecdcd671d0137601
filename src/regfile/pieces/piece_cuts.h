// Where a REG file may be cut into pieces that the line reader reads on
// their own, each from a fresh start, with the same keys and values as one
// reading of the whole: right before a key line that ends the key before it
// whatever came earlier. That is a line that begins with "[" and a character
// that is no blank, holds "]" further on (the reader takes it as a key line,
// a deletion or a refused key, none of which depends on what came before),
// and follows a last line, blanks and comments aside, that cannot continue a
// hex list: no backslash in it is followed by nothing but blanks and a
// comment. After such a line no list is open, so the key line is read as
// one; a cut is never made where the reader could be inside a list.
#pragma once

#include <cstddef>
#include <string_view>

#include "regfile/reading/reg_file_reader.h"

namespace kalvoren {

// The offset in `bytes` (text of a file in `mode`, beginning at a character,
// and for UTF-16 at a code unit) of the last place after its start, and at
// `from` or after, where a piece may begin, the key line there whole within
// `bytes`; npos when there is none.
[[nodiscard]] std::size_t LastPieceStart(std::string_view bytes, RegFileMode mode,
                                         std::size_t from = 0);

}  // namespace kalvoren
