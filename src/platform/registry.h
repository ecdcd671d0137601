// The registry as the converters see it: a registry hands out accessors, and
// an accessor opens one key below a predefined root and reads it. The
// behaviour is that of the ANSI registry functions; the Win32 implementation
// calls them, the in-memory one (tests, POSIX) reproduces them. Each value
// also comes with its data as stored, which the wide functions return.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/conversion_error.h"
#include "platform/text.h"

namespace kalvoren {

// The predefined root keys, by their Win32 handle values.
enum class RootKey : std::uint32_t {
  ClassesRoot = 0x80000000,
  CurrentUser = 0x80000001,
  LocalMachine = 0x80000002,
  Users = 0x80000003,
  PerformanceData = 0x80000004,
  CurrentConfig = 0x80000005,
  DynData = 0x80000006,
};

// Access rights asked for every key an accessor opens.
inline constexpr std::uint32_t kKeyRead = 0x20019;
// Added to the rights: a 32-bit program opens the key in the 64-bit view.
inline constexpr std::uint32_t kKeyWow64_64Key = 0x0100;

// Stored value types, by their Win32 codes.
enum class ValueType : std::uint32_t {
  None = 0,
  String = 1,
  ExpandString = 2,
  Binary = 3,
  Dword = 4,
  DwordBigEndian = 5,
  Link = 6,
  MultiString = 7,
  ResourceList = 8,
  FullResourceDescriptor = 9,
  ResourceRequirementsList = 10,
  Qword = 11,
};

// What the converters make of a stored type. Unknown is every type NSIS has
// no command for (QWORD, big-endian DWORD, link, resource lists, any other
// code), whose bytes are written as binary data.
enum class ValueKind { String, ExpandString, Integer, Binary, MultiString, None, Unknown };
[[nodiscard]] ValueKind KindOf(std::uint32_t stored_type);

struct KeyInfo {
  std::uint32_t subkeys = 0;
  std::uint32_t values = 0;
  std::uint32_t longest_subkey_name = 0;
  std::uint32_t longest_value_name = 0;
};

struct DataInfo {
  ValueKind kind = ValueKind::Unknown;
  std::uint32_t size = 0;
  std::uint32_t type = 0;  // the stored type code
};

// One value as the walk reads it. `data` holds a string's text up to its
// first NUL, a DWORD's four low bytes in little-endian order (missing high
// bytes zero), and the bytes of any other type as the run's registry
// functions return them (a multi-string in the run's text). `stored` holds
// the data whole, as the registry stores it: the UTF-16LE of the three text
// types (strings, expandable strings, multi-strings) as the wide functions
// return it, and any other type's bytes, a DWORD of any length included.
struct ValueData {
  std::string_view name;
  DataInfo info;
  std::span<const unsigned char> data;
  std::span<const unsigned char> stored;
};
using ValueVisitor = std::function<void(const ValueData&)>;

// A read that fails inside a conversion: "Failed to get data for '%s'" or
// "Invalid data type for '%s'" with the value's name.
class RegistryError : public ConversionError {
 public:
  using ConversionError::ConversionError;
};

// Why an accessor's last OpenKey failed.
struct KeyOpenFailure {
  std::string reason;  // the registry's words for it ("access denied"); empty when unknown
  // The path holds a name that the code page cannot spell (spelled with
  // "?", or given in UTF-8), which the ANSI registry functions therefore
  // cannot open (the wide ones can).
  bool outside_code_page = false;
};

class RegistryAccessor {
 public:
  virtual ~RegistryAccessor() = default;  // closes the open key, if any

  virtual void SetRoot(RootKey root) = 0;
  // Opens `path` below the root, never creating it; one leading backslash is
  // dropped and an empty path opens the root itself. False on any failure,
  // also when the key exists but the rights cannot be granted.
  [[nodiscard]] virtual bool OpenKey(std::string_view path) = 0;
  // Why the last OpenKey failed; nothing known by default.
  [[nodiscard]] virtual KeyOpenFailure LastOpenFailure() const { return {}; }
  // All zero when the query fails.
  [[nodiscard]] virtual KeyInfo GetKeyInfo() = 0;
  // Index order; the default value, when set, is listed with the empty name.
  [[nodiscard]] virtual std::vector<std::string> GetValueNames() = 0;
  [[nodiscard]] virtual std::vector<std::string> GetKeyNames() = 0;
  // Empty when the value cannot be queried (for example, it vanished).
  [[nodiscard]] virtual std::optional<DataInfo> GetDataInfo(std::string_view name) = 0;
  // Empty text for a missing value or one of size 0; up to the first NUL.
  // Throws RegistryError.
  [[nodiscard]] virtual std::string ReadString(std::string_view name) = 0;
  // Fewer than four stored bytes take the missing high bytes as zero.
  // Throws RegistryError.
  [[nodiscard]] virtual std::int32_t ReadInteger(std::string_view name) = 0;
  // Reads the data of any type but the strings and DWORDs as bytes, as
  // stored (multi-strings as the ANSI functions return them). Returns the
  // number of bytes read into `buffer`. Throws RegistryError.
  [[nodiscard]] virtual std::size_t ReadBinary(std::string_view name, unsigned char* buffer,
                                               std::size_t size) = 0;
  // The data of the value `name` as the registry stores it (see ValueData)
  // into `stored`; returns its stored type, or nothing when the value cannot
  // be read.
  [[nodiscard]] virtual std::optional<std::uint32_t> ReadStoredData(
      std::string_view name, std::vector<unsigned char>& stored) = 0;
  // Reads the values of the open key in index order and hands each to
  // `visit`, with the reads above as the result, a DWORD of more than four
  // bytes with its four low bytes as `data`: a value that cannot be
  // queried (for example, it vanished) or that finds no memory for its data
  // is passed over, and a failed read throws RegistryError, the values
  // before it visited. Returns the number of values listed, passed-over
  // ones included. This form looks each listed name up with the reads
  // above; registries that can list a value with its data override it.
  [[nodiscard]] virtual std::size_t VisitValues(const ValueVisitor& visit);
};

// Looks `name` up with the reads of `accessor` and hands the value to
// `visit` as VisitValues does; `buffer` and `stored` hold the data of the
// visit. False when the value is passed over.
bool VisitValueByName(RegistryAccessor& accessor, std::string_view name,
                      std::vector<unsigned char>& buffer, std::vector<unsigned char>& stored,
                      const ValueVisitor& visit);

// True for the types whose data the registry holds as UTF-16 text, which
// the code-page functions convert: strings, expandable strings and
// multi-strings.
[[nodiscard]] bool IsStoredAsText(std::uint32_t stored_type);

// The error for a key that cannot be opened: "Registry error: can't open
// `key_name`:" and the reason; a name outside the code page adds that -utf8
// reads it (`text` is the run's text).
[[nodiscard]] std::string KeyOpenError(std::string_view key_name, const KeyOpenFailure& failure,
                                       TextEncoding text);

class Registry {
 public:
  virtual ~Registry() = default;
  // Null when no accessor can be had.
  [[nodiscard]] virtual std::unique_ptr<RegistryAccessor> CreateAccessor(std::uint32_t rights) = 0;
};

// The operating system's own registry, its names and strings in the run's
// text: read through the ANSI registry functions in the code page, through
// the wide ones in UTF-8. Null on a platform that has none.
std::unique_ptr<Registry> MakeSystemRegistry(TextEncoding text);

}  // namespace kalvoren
