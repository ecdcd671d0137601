/*
 * Looks variables up in the process environment with getenv.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace kalvoren {
namespace {

class ProcessEnvironment : public Environment {
 public:
  std::string Variable(std::string_view name) const override {
    // getenv needs a terminating null, which a view need not have.
    const std::string key(name);
    const char* value = std::getenv(key.c_str());
    // Building a std::string from null is undefined.
    return value != nullptr ? std::string(value) : std::string();
  }
};

}  // namespace

std::unique_ptr<Environment> MakeSystemEnvironment() {
  return std::make_unique<ProcessEnvironment>();
}

}  // namespace kalvoren
