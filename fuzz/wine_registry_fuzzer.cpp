// Arbitrary bytes as the user.reg file of a Wine prefix, which the POSIX
// build reads as its live registry: loaded, then HKEY_CURRENT_USER converted
// whole with -r into memory. The script must keep the same shape as a REG
// file's.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "platform/file_system.h"
#include "registry/registry_converter.h"
#include "registry/wine_prefix_registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string prefix = [] {
    std::string folder = "/tmp/kalvoren-fuzz-prefix-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    return folder;
  }();
  {
    std::ofstream file(prefix + "/user.reg", std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!file) kalvoren::fuzz::Finding("cannot write the input file", prefix);
  }
  static const std::unique_ptr<kalvoren::FileSystem> files = kalvoren::MakeSystemFileSystem();
  const std::unique_ptr<kalvoren::MemoryRegistry> registry =
      kalvoren::LoadWinePrefixRegistry(*files, prefix, kalvoren::TextEncoding::Ansi);
  kalvoren::fuzz::Streams streams;
  kalvoren::RunContext run{streams.message_stream, {}};
  int status = 0;
  try {
    status = static_cast<int>(kalvoren::ConvertRegistryKey(run, *registry, streams.out,
                                                           kalvoren::RecurseSubkeys::Yes, "",
                                                           "HKCU", kalvoren::RootKey::CurrentUser));
  } catch (const kalvoren::RegistryError&) {
    // A DWORD stored with more than four bytes ends the walk; the script
    // written up to there must still be whole.
  }
  streams.Check(status);
  return 0;
}
