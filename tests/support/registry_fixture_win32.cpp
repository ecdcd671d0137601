#include <windows.h>

#include <stdexcept>

#include "platform/registry.h"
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
      : registry_(MakeSystemRegistry(TextEncoding::Ansi)),
        base_("Software\\kalvoren-test-" + std::to_string(GetCurrentProcessId()) + "-" +
              std::to_string(GetTickCount()) + "-" + std::to_string(counter_++)) {
    CreateKey("");
  }

  ~SystemRegistryFixture() override {
    // Restricted keys get an open security descriptor back through the
    // handle kept from before the restriction, so that the tree can be
    // deleted.
    for (HKEY key : restricted_) {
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

  bool GrantOnly(std::string_view path, std::uint32_t rights) override {
    HKEY key = Create(path);
    if (!SetGrantedRights(key, rights)) {
      RegCloseKey(key);
      return false;
    }
    restricted_.push_back(key);
    // The registry must now refuse what goes beyond the rights and, when
    // there are rights, grant them.
    const std::string full = Path(path);
    const DWORD beyond = rights == 0 ? KEY_READ : (rights | KEY_WRITE);
    return !CanOpen(full, beyond) && (rights == 0 || CanOpen(full, rights));
  }

 private:
  // A DACL with one entry that grants `rights` to everybody, or with no
  // entry at all, which grants nothing.
  static bool SetGrantedRights(HKEY key, DWORD rights) {
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone)) {
      return false;
    }
    alignas(DWORD) unsigned char acl_bytes[256];
    auto* acl = reinterpret_cast<ACL*>(acl_bytes);
    bool ok = InitializeAcl(acl, sizeof acl_bytes, ACL_REVISION) &&
              (rights == 0 || AddAccessAllowedAce(acl, ACL_REVISION, rights, everyone));
    FreeSid(everyone);
    SECURITY_DESCRIPTOR descriptor;
    ok = ok && InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
         SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) &&
         RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor) == ERROR_SUCCESS;
    return ok;
  }

  static bool CanOpen(const std::string& path, DWORD rights) {
    HKEY probe = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, rights, &probe) != ERROR_SUCCESS) {
      return false;
    }
    RegCloseKey(probe);
    return true;
  }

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
  std::vector<HKEY> restricted_;
};

}  // namespace

std::unique_ptr<RegistryFixture> MakeSystemRegistryFixture() {
  return std::make_unique<SystemRegistryFixture>();
}

}  // namespace kalvoren::testing
