// Key paths compared the way the registry compares them (part by part,
// without regard to case), and the merge of the machine's and the user's
// Software\Classes keys into the one view that HKEY_CLASSES_ROOT shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "registry/memory_registry.h"
#include "registry/wine_registry_file.h"

namespace kalvoren {

[[nodiscard]] bool SameKeyPath(std::string_view a, std::string_view b);

// Below zero, zero or above zero as `a` sorts before, with or after `b`:
// part by part, each part compared without regard to case, a part before
// any longer part that it begins. This is the order in which Wine keeps
// subkeys and writes its files.
[[nodiscard]] int CompareKeyPaths(std::string_view a, std::string_view b);

// The rest of `path` below `base` (empty when both are the same key), or
// nothing when `path` is not `base` or a key below it.
[[nodiscard]] std::optional<std::string_view> PathBelow(std::string_view path,
                                                        std::string_view base);

struct ClassValue {
  std::string name;
  std::uint32_t type = 0;
  std::string data;
  std::string stored;  // as the registry holds it (see ValueData)
};

// A key below Software\Classes, with its path below that key.
struct ClassKey {
  std::string path;
  std::vector<ClassValue> values;
  std::string unopenable;  // the part of the path that cannot be opened, if any
  KeyOpenFailure why_unopenable;
};

// The failure for a key whose path names `why` as the reason it cannot be
// opened.
[[nodiscard]] KeyOpenFailure UnopenableFailure(UnopenableName why);
using ClassKeys = std::vector<ClassKey>;

// Puts the keys of both lists under `root` of `registry`, each list in the
// order of a registry file (sorted, parents first). A key in both lists gets
// the values of both, and the user's value where both have one of a name.
// The merged keys and values come out in the same sorted order.
void MergeClassKeys(MemoryRegistry& registry, RootKey root, const ClassKeys& machine,
                    const ClassKeys& user);

}  // namespace kalvoren
