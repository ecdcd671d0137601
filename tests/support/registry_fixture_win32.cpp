#include <windows.h>

#include <stdexcept>

#include "registry/system_registry.h"
#include "support/registry_fixture.h"

namespace kalvoren::testing {
namespace {

void Check(LONG status, std::string_view what) {
  if (status != ERROR_SUCCESS) {
    throw std::runtime_error(std::string(what) + " failed with " + std::to_string(status));
  }
}

// The system registry, with the test's keys below a key named after the
// process and the time, so that parallel and repeated runs never meet.
class SystemRegistryFixture : public RegistryFixture {
 public:
  SystemRegistryFixture()
      : registry_(MakeSystemRegistry()),
        base_("Software\\kalvoren-test-" + std::to_string(GetCurrentProcessId()) + "-" +
              std::to_string(GetTickCount()) + "-" + std::to_string(counter_++)) {
    CreateKey("");
  }

  ~SystemRegistryFixture() override {
    // Denied keys get an open security descriptor back through the handle
    // kept from before the denial, so that the tree can be deleted.
    for (HKEY key : denied_) {
      SECURITY_DESCRIPTOR open;
      InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION);
      SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE);
      RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &open);
      RegCloseKey(key);
    }
    RegDeleteTreeA(HKEY_CURRENT_USER, base_.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, base_.c_str());
  }

  std::string_view Label() const override { return "system registry"; }
  Registry& registry() override { return *registry_; }
  const std::string& Base() const override { return base_; }

  void CreateKey(std::string_view path) override { RegCloseKey(Create(path)); }

  void SetValue(std::string_view path, std::string_view name, std::uint32_t type,
                std::string_view data) override {
    HKEY key = Create(path);
    const std::string value_name(name);
    const LONG status =
        RegSetValueExA(key, value_name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                       static_cast<DWORD>(data.size()));
    RegCloseKey(key);
    Check(status, "RegSetValueExA");
  }

  bool DenyAccess(std::string_view path) override {
    HKEY key = Create(path);
    // A DACL without entries grants nothing to anybody.
    ACL empty;
    InitializeAcl(&empty, sizeof empty, ACL_REVISION);
    SECURITY_DESCRIPTOR denying;
    InitializeSecurityDescriptor(&denying, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&denying, TRUE, &empty, FALSE);
    if (RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &denying) != ERROR_SUCCESS) {
      RegCloseKey(key);
      return false;
    }
    denied_.push_back(key);
    HKEY probe = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, Path(path).c_str(), 0, KEY_READ, &probe) ==
        ERROR_SUCCESS) {
      RegCloseKey(probe);
      return false;  // the registry grants the read regardless
    }
    return true;
  }

 private:
  HKEY Create(std::string_view path) {
    HKEY key = nullptr;
    Check(RegCreateKeyExA(HKEY_CURRENT_USER, Path(path).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                          nullptr, &key, nullptr),
          "RegCreateKeyExA");
    return key;
  }

  static inline unsigned counter_ = 0;
  std::unique_ptr<Registry> registry_;
  std::string base_;
  std::vector<HKEY> denied_;
};

}  // namespace

std::unique_ptr<RegistryFixture> MakeSystemRegistryFixture() {
  return std::make_unique<SystemRegistryFixture>();
}

}  // namespace kalvoren::testing
