#include "registry/registry.h"

namespace kalvoren {
namespace {
class NoRegistry : public Registry {
 public:
  std::unique_ptr<RegistryAccessor> CreateAccessor(std::uint32_t) override { return nullptr; }
};
}  // namespace

std::unique_ptr<Registry> MakePlatformRegistry() { return std::make_unique<NoRegistry>(); }

}  // namespace kalvoren
