/*
 * Yields a null Registry whatever the text encoding, so callers must check.
 */
#include "platform/registry.h"

namespace kalvoren {

std::unique_ptr<Registry> MakeSystemRegistry(TextEncoding) {
  return nullptr;
}

}  // namespace kalvoren
