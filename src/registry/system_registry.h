// The operating system's own registry, on the build that has one.
#pragma once

#include <memory>

#include "registry/registry.h"

namespace kalvoren {

// The system registry read through the ANSI registry functions; null on a
// build whose platform has no registry.
std::unique_ptr<Registry> MakeSystemRegistry();

}  // namespace kalvoren
