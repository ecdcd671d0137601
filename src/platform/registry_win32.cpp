// The Win32 registry. In the code page the accessor calls the ANSI
// functions; in UTF-8 it calls the wide ones and converts every name and
// string at this boundary, so that the converters see the same reads in
// either text.
#include <windows.h>

#include <new>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/system_error.h"
#include "platform/text.h"
#include "platform/value_query_accessor.h"

namespace kalvoren {
namespace {

// Names longer than this are passed over rather than chased further.
constexpr DWORD kLongestNameBuffer = 1 << 16;
// The first buffers of a listing: a key name's longest, and data that most
// values fit.
constexpr std::size_t kFirstNameBuffer = 256;
constexpr std::size_t kFirstDataBuffer = 4096;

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
    failure_ = {};
    if (status != ERROR_SUCCESS) {
      failure_.reason = SystemErrorText(static_cast<unsigned long>(status));
      // The ANSI functions spell a character the code page lacks as "?", and
      // no key has that name: the wide ones open it.
      failure_.outside_code_page = text_ == TextEncoding::Ansi && status == ERROR_FILE_NOT_FOUND &&
                                   path.find('?') != std::string_view::npos;
      return false;
    }
    key_ = key;
    return true;
  }

  KeyOpenFailure LastOpenFailure() const override { return failure_; }

  // The listings of a key are bounded by its counts, read once with the
  // first listing: one query in place of the failing call that would end
  // each of the two listings. Every call is a request to the registry (a
  // round trip to the server under Wine), so a walk of many small keys
  // costs a request less per key. Without counts a listing runs to its end.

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
    const DWORD count = Counts().values;
    if (text_ == TextEncoding::Utf8) {
      return Utf8Names(
          EnumerateNames<wchar_t>(count, [this](DWORD index, wchar_t* name, DWORD* length) {
            return RegEnumValueW(key_, index, name, length, nullptr, nullptr, nullptr, nullptr);
          }));
    }
    return EnumerateNames<char>(count, [this](DWORD index, char* name, DWORD* length) {
      return RegEnumValueA(key_, index, name, length, nullptr, nullptr, nullptr, nullptr);
    });
  }

  std::vector<std::string> GetKeyNames() override {
    const DWORD count = Counts().subkeys;
    if (text_ == TextEncoding::Utf8) {
      return Utf8Names(
          EnumerateNames<wchar_t>(count, [this](DWORD index, wchar_t* name, DWORD* length) {
            return RegEnumKeyExW(key_, index, name, length, nullptr, nullptr, nullptr, nullptr);
          }));
    }
    return EnumerateNames<char>(count, [this](DWORD index, char* name, DWORD* length) {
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

  std::optional<std::uint32_t> QueryStoredValue(std::string_view name,
                                                std::vector<unsigned char>& stored) override {
    if (key_ == nullptr) return std::nullopt;
    const std::wstring value_name = WideName(name);
    DWORD type = 0;
    DWORD size = 0;
    LONG status = RegQueryValueExW(key_, value_name.c_str(), nullptr, &type, nullptr, &size);
    for (int attempt = 0; status == ERROR_SUCCESS; ++attempt) {
      try {
        stored.resize(size);
      } catch (const std::bad_alloc&) {
        return std::nullopt;
      }
      status = RegQueryValueExW(key_, value_name.c_str(), nullptr, &type,
                                stored.empty() ? nullptr : stored.data(), &size);
      if (status != ERROR_MORE_DATA) break;
      if (attempt == 8) return std::nullopt;  // still growing
      status = ERROR_SUCCESS;                 // grown since the size query: read it again
    }
    if (status != ERROR_SUCCESS) return std::nullopt;
    stored.resize(size);
    return type;
  }

  // The wide listing gives the name and the data as stored in one request.
  // In the code page, a name and a text type's data that are ASCII are
  // narrowed here, unit by unit as the ANSI functions narrow ASCII in every
  // code page; anything else is listed again by the ANSI function, so that
  // the run's text is what that function gives.
  ListStatus ListValue(std::uint32_t index, std::string& name, std::uint32_t& type,
                       std::vector<unsigned char>& data,
                       std::vector<unsigned char>& stored) override {
    if (key_ == nullptr || index >= Counts().values) return ListStatus::End;
    const ListStatus status = ListWithData<wchar_t>(
        index, wide_name_, type, wide_data_,
        [this](DWORD at, wchar_t* value_name, DWORD* length, DWORD* stored_type, BYTE* bytes,
               DWORD* size) {
          return RegEnumValueW(key_, at, value_name, length, nullptr, stored_type, bytes, size);
        });
    if (status != ListStatus::Listed) return status;
    const bool text_type = IsStringType(type);
    if (text_type) stored.assign(wide_data_.begin(), wide_data_.end());
    if (text_ == TextEncoding::Utf8) {
      name.clear();
      (void)AppendUtf16AsText(
          TextEncoding::Utf8,
          std::u16string_view(reinterpret_cast<const char16_t*>(wide_name_.data()),
                              wide_name_.size()),
          name);
      if (text_type) {
        const std::string converted = Utf16DataAsUtf8(wide_data_);
        data.assign(converted.begin(), converted.end());
      } else {
        data.assign(wide_data_.begin(), wide_data_.end());
      }
      return status;
    }
    if (IsAscii(wide_name_) && (!text_type || IsAsciiData(wide_data_))) {
      name.resize(wide_name_.size());
      for (std::size_t i = 0; i < name.size(); ++i) name[i] = static_cast<char>(wide_name_[i]);
      if (text_type) {
        data.resize(wide_data_.size() / 2);
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = wide_data_[2 * i];
      } else {
        data.assign(wide_data_.begin(), wide_data_.end());
      }
      return status;
    }
    std::uint32_t narrow_type = 0;
    const ListStatus narrow = ListWithData<char>(
        index, name, narrow_type, data,
        [this](DWORD at, char* value_name, DWORD* length, DWORD* stored_type, BYTE* bytes,
               DWORD* size) {
          return RegEnumValueA(key_, at, value_name, length, nullptr, stored_type, bytes, size);
        });
    if (narrow == ListStatus::Listed && narrow_type != type) {
      // Changed between the two listings: the stored data is read again.
      type = narrow_type;
      if (IsStringType(type) && !QueryStoredValue(name, stored)) return ListStatus::PassedOver;
    }
    return narrow;
  }

 private:
  static bool IsStringType(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
  }

  static bool IsAscii(const std::wstring& name) {
    for (const wchar_t unit : name) {
      if (unit >= 0x80) return false;
    }
    return true;
  }

  // UTF-16LE data whose units are all ASCII; a last odd byte is no unit.
  static bool IsAsciiData(const std::vector<unsigned char>& data) {
    for (std::size_t at = 0; at + 2 <= data.size(); at += 2) {
      if (data[at] >= 0x80 || data[at + 1] != 0) return false;
    }
    return true;
  }

  // A name in the run's text as the wide functions take it.
  std::wstring WideName(std::string_view name) const {
    if (text_ == TextEncoding::Utf8) return Wide(name);
    std::u16string units;
    AppendAnsiAsUtf16(name, units);
    return std::wstring(units.begin(), units.end());
  }

  // A string's UTF-16LE data as UTF-8; a last odd byte is no character.
  static std::string Utf16DataAsUtf8(const std::vector<unsigned char>& data) {
    std::u16string units(data.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
      units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    std::string converted;
    (void)AppendUtf16AsText(TextEncoding::Utf8, units, converted);
    return converted;
  }

  // One enumeration call with a data buffer, repeated with larger buffers
  // while the value does not fit. The function reports the size the data
  // needs; a name that does not fit is reported as more data alone, and
  // doubles the name buffer up to the longest name chased.
  template <typename Char, typename Enumerate>
  static ListStatus ListWithData(DWORD index, std::basic_string<Char>& name, std::uint32_t& type,
                                 std::vector<unsigned char>& data, Enumerate enumerate) {
    if (name.size() < kFirstNameBuffer) name.resize(kFirstNameBuffer);
    if (data.size() < kFirstDataBuffer) data.resize(kFirstDataBuffer);
    name.resize(name.capacity());
    data.resize(data.capacity());
    while (true) {
      DWORD length = static_cast<DWORD>(name.size());
      DWORD stored = 0;
      DWORD size = static_cast<DWORD>(data.size());
      const LONG status = enumerate(index, name.data(), &length, &stored, data.data(), &size);
      if (status == ERROR_SUCCESS) {
        name.resize(length);
        data.resize(size);
        type = stored;
        return ListStatus::Listed;
      }
      if (status != ERROR_MORE_DATA) return ListStatus::End;
      try {
        if (size > data.size()) {
          data.resize(size);
        } else if (name.size() < kLongestNameBuffer) {
          name.resize(name.size() * 2);
        } else {
          return ListStatus::PassedOver;
        }
      } catch (const std::bad_alloc&) {
        return ListStatus::PassedOver;
      }
    }
  }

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
    const std::string converted =
        IsStringType(type) ? Utf16DataAsUtf8(data) : std::string(data.begin(), data.end());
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

  // Lists the names by index up to `count` or the end of the list, whichever
  // comes first. A name that does
  // not fit grows the buffer instead of being cut (in a double-byte code
  // page an ANSI name can take more bytes than the characters a key allows);
  // one beyond the longest buffer is passed over. Any other failure ends the
  // listing, as a key deleted under the walk fails every index alike.
  template <typename Char, typename Enumerate>
  static std::vector<std::basic_string<Char>> EnumerateNames(DWORD count, Enumerate enumerate) {
    std::vector<std::basic_string<Char>> names;
    std::basic_string<Char> buffer(kFirstNameBuffer, Char{});
    for (DWORD index = 0; index < count; ++index) {
      LONG status = ERROR_MORE_DATA;
      DWORD length = 0;
      while (true) {
        length = static_cast<DWORD>(buffer.size());
        status = enumerate(index, buffer.data(), &length);
        if (status != ERROR_MORE_DATA || buffer.size() >= kLongestNameBuffer) break;
        buffer.resize(buffer.size() * 2);
      }
      if (status == ERROR_SUCCESS) {
        names.emplace_back(buffer.data(), length);
      } else if (status != ERROR_MORE_DATA) {
        break;
      }
    }
    return names;
  }

  // The open key's counts of values and subkeys, queried on first use; when
  // the query fails, no bound (the listings run to their end).
  struct ListCounts {
    DWORD values = kUnbounded;
    DWORD subkeys = kUnbounded;
  };
  static constexpr DWORD kUnbounded = 0xFFFFFFFF;

  const ListCounts& Counts() {
    if (!counts_known_ && key_ != nullptr) {
      counts_known_ = true;
      DWORD subkeys = 0, values = 0;
      if (RegQueryInfoKeyA(key_, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                           nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
        counts_ = ListCounts{values, subkeys};
      }
    }
    return counts_;
  }

  void CloseKey() {
    // A key opened with an empty path may be the predefined root itself,
    // which is never closed.
    if (key_ != nullptr && key_ != root_) RegCloseKey(key_);
    key_ = nullptr;
    counts_known_ = false;
    counts_ = ListCounts{};
  }

  DWORD rights_;
  TextEncoding text_;
  // The wide listing's buffers, kept from value to value.
  std::wstring wide_name_;
  std::vector<unsigned char> wide_data_;
  HKEY root_ = HKEY_CLASSES_ROOT;
  HKEY key_ = nullptr;
  bool counts_known_ = false;
  ListCounts counts_;
  KeyOpenFailure failure_;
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
