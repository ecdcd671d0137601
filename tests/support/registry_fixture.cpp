/*
 * Supplies the in-memory fixture, the helpers that every fixture shares and the list of fixtures a
 * build offers. SetString and SetDword turn their argument into raw bytes and hand them to the
 * fixture's own SetValue, so an in-memory and a system registry are given the same data. Paths
 * stay relative until the fixture joins them to Base() through Path().
 */
#include "support/registry_fixture.h"

#include "registry/memory_registry.h"

namespace kalvoren::testing {
namespace {

class MemoryRegistryFixture : public RegistryFixture {
 public:
  std::string_view Label() const override { return "in-memory registry"; }
  Registry& registry() override { return registry_; }
  const std::string& Base() const override { return base_; }
  void CreateKey(std::string_view path) override {
    registry_.CreateKey(RootKey::CurrentUser, Path(path));
  }
  void SetValue(std::string_view path, std::string_view name, std::uint32_t type,
                std::string_view data) override {
    registry_.SetValue(RootKey::CurrentUser, Path(path), name, type, data);
  }
  bool GrantOnly(std::string_view path, std::uint32_t rights) override {
    registry_.GrantOnly(RootKey::CurrentUser, Path(path), rights);
    return true;
  }

 private:
  MemoryRegistry registry_;
  std::string base_ = R"(Software\kalvoren-test)";
};

}  // namespace

std::string RegistryFixture::Path(std::string_view relative) const {
  std::string path = Base();
  // An empty path names the base key itself and gets no trailing backslash.
  if (!relative.empty()) {
    path += '\\';
    path += relative;
  }
  return path;
}

void RegistryFixture::SetString(std::string_view path, std::string_view name, std::string_view text,
                                ValueType type) {
  std::string data(text);
  // The NUL is part of the stored size, so "ab" is stored as three bytes. Any inner NULs must
  // already be in the text.
  data += '\0';
  SetValue(path, name, static_cast<std::uint32_t>(type), data);
}

void RegistryFixture::SetDword(std::string_view path, std::string_view name, std::uint32_t number) {
  // The lowest byte comes first whatever the machine's own order: 0x12345678 gives 78 56 34 12.
  const char bytes[4] = {static_cast<char>(number & 0xFF), static_cast<char>(number >> 8 & 0xFF),
                         static_cast<char>(number >> 16 & 0xFF),
                         static_cast<char>(number >> 24 & 0xFF)};
  // The length is passed explicitly because small numbers contain NUL bytes, as 1 does in 01 00 00
  // 00.
  SetValue(path, name, static_cast<std::uint32_t>(ValueType::Dword),
           std::string_view(bytes, sizeof bytes));
}

std::unique_ptr<RegistryFixture> MakeMemoryRegistryFixture() {
  return std::make_unique<MemoryRegistryFixture>();
}

std::vector<std::unique_ptr<RegistryFixture>> AllRegistryFixtures() {
  std::vector<std::unique_ptr<RegistryFixture>> fixtures;
  fixtures.push_back(MakeMemoryRegistryFixture());
  // A null fixture is left out, so callers can use each entry without a check.
  if (auto system = MakeSystemRegistryFixture()) fixtures.push_back(std::move(system));
  return fixtures;
}

}  // namespace kalvoren::testing
