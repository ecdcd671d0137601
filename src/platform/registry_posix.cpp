#include "platform/registry.h"

namespace kalvoren {

std::unique_ptr<Registry> MakeSystemRegistry() {
  return nullptr;
}

}  // namespace kalvoren
