// Registries filled with a test's keys: an in-memory one on every build, and
// on Windows the system registry, where the keys are created for real below
// HKEY_CURRENT_USER\Software\<a name unique to the run> and deleted again
// when the fixture ends. Tests that run one table against each fixture check
// the in-memory registry against a real one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace kalvoren::testing {

class RegistryFixture {
 public:
  virtual ~RegistryFixture() = default;

  virtual std::string_view Label() const = 0;
  virtual Registry& registry() = 0;
  // The path below HKEY_CURRENT_USER that holds the test's keys, without a
  // trailing backslash. Paths given to the methods below are relative to it.
  virtual const std::string& Base() const = 0;
  virtual void CreateKey(std::string_view path) = 0;
  // Stores `data` as given under the Win32 type code `type`.
  virtual void SetValue(std::string_view path, std::string_view name, std::uint32_t type,
                        std::string_view data) = 0;
  // Makes every later open of the key that asks for more than `rights` fail
  // (0: every open fails), through the key's security where the registry has
  // one. False when this registry cannot be made to refuse.
  [[nodiscard]] virtual bool GrantOnly(std::string_view path, std::uint32_t rights) = 0;

  // The full path below HKEY_CURRENT_USER of a path relative to Base().
  std::string Path(std::string_view relative) const;
  void SetString(std::string_view path, std::string_view name, std::string_view text,
                 ValueType type = ValueType::String);
  void SetDword(std::string_view path, std::string_view name, std::uint32_t number);
};

// Null on a build whose platform has no registry.
std::unique_ptr<RegistryFixture> MakeSystemRegistryFixture();
std::unique_ptr<RegistryFixture> MakeMemoryRegistryFixture();
// The in-memory fixture, then the system one where the build has it.
std::vector<std::unique_ptr<RegistryFixture>> AllRegistryFixtures();

}  // namespace kalvoren::testing
