/*
 * The Windows build reads the operating system's own registry, adding no values.
 */
#include "registry/system_registry.h"

namespace kalvoren {

std::unique_ptr<Registry> MakePlatformRegistry() {
  return MakeSystemRegistry();
}

}  // namespace kalvoren
