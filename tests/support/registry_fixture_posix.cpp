/*
 * Returns null for the system registry, so AllRegistryFixtures() lists only the in-memory one.
 */
#include "support/registry_fixture.h"

namespace kalvoren::testing {

std::unique_ptr<RegistryFixture> MakeSystemRegistryFixture() {
  return nullptr;
}

}  // namespace kalvoren::testing
