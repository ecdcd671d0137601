// The names of the registry's roots, long and short, as the command line,
// the filters and the diff's lines take them.
#pragma once

#include <optional>
#include <string_view>

#include "platform/registry.h"

namespace kalvoren {

// The root named `text`: a long or short root name, in any case.
[[nodiscard]] std::optional<RootKey> RootKeyNamed(std::string_view text);
// "HKEY_CURRENT_USER" and so on.
[[nodiscard]] std::string_view RootLongName(RootKey root);

}  // namespace kalvoren
