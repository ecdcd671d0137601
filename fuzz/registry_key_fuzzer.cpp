// Arbitrary bytes as a tree of the live registry, converted with -r into
// memory. The input is NUL-separated fields taken four at a time: a key path
// below HKCU\Fuzz, a value name, a type (the first byte's value modulo 12)
// and the value's data; a group cut short creates its key only. The script
// must keep the same shape as a REG file's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "registry/memory_registry.h"
#include "registry/registry_converter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr auto kRoot = kalvoren::RootKey::CurrentUser;
  std::vector<std::string_view> fields;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (std::size_t start = 0; start <= input.size();) {
    const std::size_t end = std::min(input.find('\0', start), input.size());
    fields.push_back(input.substr(start, end - start));
    start = end + 1;
  }
  kalvoren::MemoryRegistry registry;
  registry.CreateKey(kRoot, "Fuzz");
  for (std::size_t i = 0; i < fields.size(); i += 4) {
    const std::string path = "Fuzz\\" + std::string(fields[i]);
    if (i + 3 >= fields.size()) {
      registry.CreateKey(kRoot, path);
      continue;
    }
    const std::string_view type = fields[i + 2];
    registry.SetValue(kRoot, path, fields[i + 1],
                      type.empty() ? 0u : static_cast<unsigned char>(type[0]) % 12u, fields[i + 3]);
  }
  kalvoren::fuzz::Streams streams;
  kalvoren::RunContext run{streams.message_stream, {}};
  int status = 0;
  try {
    status = static_cast<int>(kalvoren::ConvertRegistryKey(
        run, registry, streams.out, kalvoren::RecurseSubkeys::Yes, "Fuzz", "HKCU", kRoot));
  } catch (const kalvoren::RegistryError&) {
    // A DWORD stored with more than four bytes ends the walk; the script
    // written up to there must still be whole.
  }
  streams.Check(status);
  return 0;
}
