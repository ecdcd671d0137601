// The environment variables a run consults: only the building of the host
// reads them, so everything below the host sees their effect, never the
// variables themselves.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace kalvoren {

class Environment {
 public:
  virtual ~Environment() = default;
  // The variable's value; empty text when it is unset or empty.
  [[nodiscard]] virtual std::string Variable(std::string_view name) const = 0;
};

// The process environment.
[[nodiscard]] std::unique_ptr<Environment> MakeSystemEnvironment();

}  // namespace kalvoren
