// Arbitrary bytes as a tree of the live registry, converted with -r into
// memory. The input is NUL-separated fields taken four at a time: a key path
// below HKCU\Fuzz, a value name, a type (the first byte's value modulo 12)
// and the value's data; a group cut short creates its key only. The script
// must keep the same shape as a REG file's.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "registry/memory_registry.h"
#include "registry/registry_converter.h"
#include "script/script_lines.h"
#include "script/string_sink.h"
#include "script_grammar.h"

namespace {

using kalvoren::ScriptStream;
using kalvoren::StringSink;

std::string Banner(void (*write)(ScriptStream&)) {
  auto bytes = std::make_shared<std::string>();
  ScriptStream out(std::make_unique<StringSink>(bytes));
  write(out);
  (void)out.Flush();
  return *bytes;
}

[[noreturn]] void Finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "\n*** %s\n%s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string begin_banner = Banner(kalvoren::BeginBanner);
  static const std::string end_banner = Banner(kalvoren::EndBanner);
  static const bool allow_vt_ff = std::getenv("KALVOREN_FUZZ_ALLOW_VT_FF") != nullptr;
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
    const auto type =
        fields[i + 2].empty()
            ? 0u
            : static_cast<std::uint32_t>(static_cast<unsigned char>(fields[i + 2][0]) % 12);
    registry.SetValue(kRoot, path, fields[i + 1], type, fields[i + 3]);
  }

  auto script = std::make_shared<std::string>();
  auto messages_bytes = std::make_shared<std::string>();
  ScriptStream out(std::make_unique<StringSink>(script));
  kalvoren::MessageStream messages(std::make_unique<StringSink>(messages_bytes));
  kalvoren::RunContext run{messages, {}};
  int status = 0;
  try {
    status = kalvoren::ConvertRegistryKey(run, registry, 0, out, kalvoren::RecurseSubkeys::Yes,
                                          "Fuzz", "HKCU", kRoot);
  } catch (const kalvoren::RegistryError&) {
    // A DWORD stored with more than four bytes ends the walk; the script
    // written up to there must still be whole.
  }
  (void)out.Flush();
  if (status != 0) Finding("conversion status is not 0", *messages_bytes);
  const std::string fault =
      kalvoren::fuzz::CheckScript(*script, begin_banner, end_banner, allow_vt_ff);
  if (!fault.empty()) Finding("malformed script", fault);
  return 0;
}
