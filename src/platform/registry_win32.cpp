#include <windows.h>

#include "platform/registry.h"
#include "platform/value_query_accessor.h"

namespace kalvoren {
namespace {

// Names longer than this are passed over rather than chased further.
constexpr DWORD kLongestNameBuffer = 1 << 16;

HKEY RootHandle(RootKey root) {
  // The predefined handles are sign-extended 32-bit codes, as in winreg.h.
  return reinterpret_cast<HKEY>(
      static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(root))));
}

class Win32Accessor : public ValueQueryAccessor {
 public:
  explicit Win32Accessor(std::uint32_t rights) : rights_(rights) {}
  ~Win32Accessor() override { CloseKey(); }
  Win32Accessor(const Win32Accessor&) = delete;
  Win32Accessor& operator=(const Win32Accessor&) = delete;

  void SetRoot(RootKey root) override { root_ = RootHandle(root); }

  bool OpenKey(std::string_view path) override {
    CloseKey();
    if (!path.empty() && path.front() == '\\') path.remove_prefix(1);
    const std::string subkey(path);
    HKEY key = nullptr;
    if (RegOpenKeyExA(root_, subkey.c_str(), 0, rights_, &key) != ERROR_SUCCESS) return false;
    key_ = key;
    return true;
  }

  KeyInfo GetKeyInfo() override {
    KeyInfo info;
    if (key_ == nullptr) return info;
    DWORD subkeys = 0, longest_subkey = 0, values = 0, longest_value = 0;
    if (RegQueryInfoKeyA(key_, nullptr, nullptr, nullptr, &subkeys, &longest_subkey, nullptr,
                         &values, &longest_value, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      return info;
    }
    return KeyInfo{subkeys, values, longest_subkey, longest_value};
  }

  std::vector<std::string> GetValueNames() override {
    const KeyInfo info = GetKeyInfo();
    return EnumerateNames(
        info.values, info.longest_value_name, [this](DWORD index, char* name, DWORD* length) {
          return RegEnumValueA(key_, index, name, length, nullptr, nullptr, nullptr, nullptr);
        });
  }

  std::vector<std::string> GetKeyNames() override {
    const KeyInfo info = GetKeyInfo();
    return EnumerateNames(
        info.subkeys, info.longest_subkey_name, [this](DWORD index, char* name, DWORD* length) {
          return RegEnumKeyExA(key_, index, name, length, nullptr, nullptr, nullptr, nullptr);
        });
  }

 protected:
  QueryResult QueryValue(std::string_view name, unsigned char* buffer,
                         std::uint32_t capacity) override {
    QueryResult result;
    if (key_ == nullptr) return result;
    const std::string value_name(name);
    DWORD type = 0;
    DWORD size = buffer != nullptr ? capacity : 0;
    const LONG status = RegQueryValueExA(key_, value_name.c_str(), nullptr, &type, buffer, &size);
    result.type = type;
    result.size = size;
    if (status == ERROR_SUCCESS) {
      result.status = QueryStatus::Ok;
    } else if (status == ERROR_MORE_DATA) {
      result.status = QueryStatus::MoreData;
    }
    return result;
  }

 private:
  // Lists `count` names by index. The reported longest name counts
  // characters, which in a double-byte code page can be fewer than the
  // bytes of the ANSI name, so a name that does not fit grows the buffer
  // instead of being cut. An index that fails otherwise is passed over; the
  // end of the list (a key changed since the count) ends the listing.
  template <typename Enumerate>
  static std::vector<std::string> EnumerateNames(DWORD count, DWORD longest, Enumerate enumerate) {
    std::vector<std::string> names;
    names.reserve(count);
    std::string buffer(static_cast<std::size_t>(longest) + 1, '\0');
    for (DWORD index = 0; index < count; ++index) {
      LONG status = ERROR_MORE_DATA;
      DWORD length = 0;
      while (true) {
        length = static_cast<DWORD>(buffer.size());
        status = enumerate(index, buffer.data(), &length);
        if (status != ERROR_MORE_DATA || buffer.size() >= kLongestNameBuffer) break;
        buffer.resize(buffer.size() * 2);
      }
      if (status == ERROR_NO_MORE_ITEMS) break;
      if (status == ERROR_SUCCESS) names.emplace_back(buffer.data(), length);
    }
    return names;
  }

  void CloseKey() {
    // A key opened with an empty path may be the predefined root itself,
    // which is never closed.
    if (key_ != nullptr && key_ != root_) RegCloseKey(key_);
    key_ = nullptr;
  }

  DWORD rights_;
  HKEY root_ = HKEY_CLASSES_ROOT;
  HKEY key_ = nullptr;
};

class Win32Registry : public Registry {
 public:
  std::unique_ptr<RegistryAccessor> CreateAccessor(std::uint32_t rights) override {
    return std::make_unique<Win32Accessor>(rights);
  }
};

}  // namespace

std::unique_ptr<Registry> MakeSystemRegistry() {
  return std::make_unique<Win32Registry>();
}

}  // namespace kalvoren
