// A registry held in memory: a tree of keys with typed values below each of
// the seven roots, enumerated in insertion order, failing the way the Win32
// registry fails (missing key or value, wrong type, data larger than the
// buffer, access refused), and telling why an open failed. It is the POSIX
// build's registry and the tests' fake; tests and loaders fill it through the
// methods below. Each value holds its data as the run's registry functions
// return it and as the registry stores it (see ValueData).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/registry.h"
#include "platform/text.h"

namespace kalvoren {

class MemoryRegistry : public Registry {
 public:
  // `text` is the run's text, in which the data given to SetValue comes.
  explicit MemoryRegistry(TextEncoding text = TextEncoding::Ansi);
  ~MemoryRegistry() override;

  // Creates the key and any missing parents; path parts are separated by
  // backslashes and matched without regard to ASCII case, like Windows does.
  void CreateKey(RootKey root, std::string_view path);
  // Creates the key as needed and sets the value (empty name: the default
  // value) to `data`, returned as given, with the Win32 type code `type`.
  // The data of a text type is stored as the registry function of the run's
  // text stores it: widened to UTF-16LE, with a NUL added when its last
  // byte is another (the function counts the NUL that follows a C string).
  void SetValue(RootKey root, std::string_view path, std::string_view name, std::uint32_t type,
                std::string_view data);
  // The same with the data as stored given too, as a loader reads it.
  void SetValue(RootKey root, std::string_view path, std::string_view name, std::uint32_t type,
                std::string_view data, std::string_view stored);
  // Convenience forms that store data as the ANSI registry functions would:
  // a string with its terminating NUL, a DWORD as four little-endian bytes.
  void SetString(RootKey root, std::string_view path, std::string_view name, std::string_view text,
                 ValueType type = ValueType::String);
  void SetDword(RootKey root, std::string_view path, std::string_view name, std::uint32_t number);
  // Opening this key (for any rights) fails from now on, as for a key whose
  // security descriptor refuses the caller.
  void DenyAccess(RootKey root, std::string_view path);
  // Opening this key fails from now on, with `failure` as the reason: a key
  // whose name the code page cannot spell (the path spells it with "?"), or
  // that no registry function could open.
  void MarkUnopenable(RootKey root, std::string_view path, KeyOpenFailure failure);
  // Added to the reason of every failure to open a key below `root` that
  // does not exist: why keys may be missing (a registry file that could not
  // be read).
  void SetMissingKeyNote(RootKey root, std::string note);
  // Opening this key for more than `rights` fails from now on, as for a key
  // whose security descriptor grants the caller only those.
  void GrantOnly(RootKey root, std::string_view path, std::uint32_t rights);
  // Makes CreateAccessor return null, as when no accessor can be had.
  void RefuseAccessors(bool refuse);

  std::unique_ptr<RegistryAccessor> CreateAccessor(std::uint32_t rights) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kalvoren
