// The registry's upper case of a UTF-16 unit: key and value names are one
// name when the upper cases of their units are the same. The table covers
// the whole Basic Multilingual Plane; surrogates, and so every character
// beyond it, are their own upper case.
#pragma once

namespace kalvoren {

[[nodiscard]] char16_t RegistryUpper(char16_t unit);

}  // namespace kalvoren
