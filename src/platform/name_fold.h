// Key and value names as the registry compares them: by the upper case of
// each UTF-16 unit (base/registry_upper.h), whatever text the run keeps
// them in. A UTF-8 name is decoded character by character; a code-page name
// is mapped to Unicode first, byte by byte through a table for a single-byte
// code page and through the conversion for a double-byte one. The folded
// form is a comparison and hash key only, never text to write: two names
// are one name in the registry exactly when their folded forms are equal.
#pragma once

#include <string>
#include <string_view>

#include "platform/text.h"

namespace kalvoren {

// Appends the folded form of `name` (in the run's text `text`) to `out`:
// UTF-8 of each unit's upper case. ASCII is folded eight bytes at a time.
// Bytes that are no well-formed character of the text, and characters
// beyond the first plane, are kept as they are.
void AppendFoldedName(TextEncoding text, std::string_view name, std::string& out);
[[nodiscard]] std::string FoldedName(TextEncoding text, std::string_view name);

}  // namespace kalvoren
