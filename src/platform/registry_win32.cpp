// The Win32 registry. In the code page the accessor calls the ANSI
// functions; in UTF-8 it calls the wide ones and converts every name and
// string at this boundary, so that the converters see the same reads in
// either text.
#include <windows.h>

#include <vector>

#include "platform/registry.h"
#include "platform/text.h"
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
  Win32Accessor(std::uint32_t rights, TextEncoding text) : rights_(rights), text_(text) {}
  ~Win32Accessor() override { CloseKey(); }
  Win32Accessor(const Win32Accessor&) = delete;
  Win32Accessor& operator=(const Win32Accessor&) = delete;

  void SetRoot(RootKey root) override { root_ = RootHandle(root); }

  bool OpenKey(std::string_view path) override {
    CloseKey();
    if (!path.empty() && path.front() == '\\') path.remove_prefix(1);
    HKEY key = nullptr;
    LONG status = ERROR_SUCCESS;
    if (text_ == TextEncoding::Utf8) {
      status = RegOpenKeyExW(root_, Wide(path).c_str(), 0, rights_, &key);
    } else {
      status = RegOpenKeyExA(root_, std::string(path).c_str(), 0, rights_, &key);
    }
    if (status != ERROR_SUCCESS) return false;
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
    if (text_ == TextEncoding::Utf8) {
      return Utf8Names(EnumerateNames<wchar_t>(
          info.values, info.longest_value_name, [this](DWORD index, wchar_t* name, DWORD* length) {
            return RegEnumValueW(key_, index, name, length, nullptr, nullptr, nullptr, nullptr);
          }));
    }
    return EnumerateNames<char>(
        info.values, info.longest_value_name, [this](DWORD index, char* name, DWORD* length) {
          return RegEnumValueA(key_, index, name, length, nullptr, nullptr, nullptr, nullptr);
        });
  }

  std::vector<std::string> GetKeyNames() override {
    const KeyInfo info = GetKeyInfo();
    if (text_ == TextEncoding::Utf8) {
      return Utf8Names(EnumerateNames<wchar_t>(
          info.subkeys, info.longest_subkey_name,
          [this](DWORD index, wchar_t* name, DWORD* length) {
            return RegEnumKeyExW(key_, index, name, length, nullptr, nullptr, nullptr, nullptr);
          }));
    }
    return EnumerateNames<char>(
        info.subkeys, info.longest_subkey_name, [this](DWORD index, char* name, DWORD* length) {
          return RegEnumKeyExA(key_, index, name, length, nullptr, nullptr, nullptr, nullptr);
        });
  }

 protected:
  QueryResult QueryValue(std::string_view name, unsigned char* buffer,
                         std::uint32_t capacity) override {
    QueryResult result;
    if (key_ == nullptr) return result;
    if (text_ == TextEncoding::Utf8) return QueryUtf8Value(name, buffer, capacity);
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
  static std::wstring Wide(std::string_view utf8) {
    const std::u16string units = Utf8ToUtf16(utf8);
    return std::wstring(units.begin(), units.end());
  }

  static std::vector<std::string> Utf8Names(const std::vector<std::wstring>& wide) {
    std::vector<std::string> names;
    names.reserve(wide.size());
    for (const std::wstring& name : wide) {
      names.emplace_back();
      const std::u16string units(name.begin(), name.end());
      (void)AppendUtf16AsText(TextEncoding::Utf8, units, names.back());
    }
    return names;
  }

  // RegQueryValueExA in UTF-8: the data is read whole through the wide
  // function, a string's UTF-16 becomes UTF-8, and the size and the copy
  // are those of the converted data. A value that changes between the two
  // wide reads is read again.
  QueryResult QueryUtf8Value(std::string_view name, unsigned char* buffer, std::uint32_t capacity) {
    QueryResult result;
    const std::wstring value_name = Wide(name);
    DWORD type = 0;
    DWORD size = 0;
    LONG status = RegQueryValueExW(key_, value_name.c_str(), nullptr, &type, nullptr, &size);
    std::vector<unsigned char> data;
    for (int attempt = 0; status == ERROR_SUCCESS; ++attempt) {
      data.resize(size);
      status = RegQueryValueExW(key_, value_name.c_str(), nullptr, &type,
                                data.empty() ? nullptr : data.data(), &size);
      if (status != ERROR_MORE_DATA) break;
      if (attempt == 8) return result;  // still growing: give up as a failed read
      status = ERROR_SUCCESS;           // grown since the size query: read it again
    }
    if (status != ERROR_SUCCESS) return result;
    data.resize(size);
    std::string converted;
    if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
      std::u16string units(data.size() / 2, u'\0');
      for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
      }
      (void)AppendUtf16AsText(TextEncoding::Utf8, units, converted);
    } else {
      converted.assign(data.begin(), data.end());
    }
    result.type = type;
    result.size = static_cast<std::uint32_t>(converted.size());
    if (buffer == nullptr) {
      result.status = QueryStatus::Ok;
    } else if (converted.size() > capacity) {
      result.status = QueryStatus::MoreData;
    } else {
      std::copy(converted.begin(), converted.end(), buffer);
      result.status = QueryStatus::Ok;
    }
    return result;
  }

  // Lists `count` names by index. The reported longest name counts
  // characters, which in a double-byte code page can be fewer than the
  // bytes of the ANSI name, so a name that does not fit grows the buffer
  // instead of being cut. An index that fails otherwise is passed over; the
  // end of the list (a key changed since the count) ends the listing.
  template <typename Char, typename Enumerate>
  static std::vector<std::basic_string<Char>> EnumerateNames(DWORD count, DWORD longest,
                                                             Enumerate enumerate) {
    std::vector<std::basic_string<Char>> names;
    names.reserve(count);
    std::basic_string<Char> buffer(static_cast<std::size_t>(longest) + 1, Char{});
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
  TextEncoding text_;
  HKEY root_ = HKEY_CLASSES_ROOT;
  HKEY key_ = nullptr;
};

class Win32Registry : public Registry {
 public:
  explicit Win32Registry(TextEncoding text) : text_(text) {}
  std::unique_ptr<RegistryAccessor> CreateAccessor(std::uint32_t rights) override {
    return std::make_unique<Win32Accessor>(rights, text_);
  }

 private:
  TextEncoding text_;
};

}  // namespace

std::unique_ptr<Registry> MakeSystemRegistry(TextEncoding text) {
  return std::make_unique<Win32Registry>(text);
}

}  // namespace kalvoren
