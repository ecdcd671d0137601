// Arbitrary bytes as a REG file, through the reader and the converter into
// memory. The first two bytes choose the mode as for any file (FF FE: UTF-16).
// Beyond not crashing, the script must keep its shape: both banners once,
// and between them only command lines that NSIS reads as they were meant.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "regfile/reg_file_converter.h"
#include "registry/registry.h"
#include "script/special_folders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using kalvoren::fuzz::Finding;
  static const std::string path = "/tmp/kalvoren-fuzz-" + std::to_string(getpid()) + ".reg";
  static const std::unique_ptr<kalvoren::Registry> registry = kalvoren::MakePlatformRegistry();
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!file) Finding("cannot write the input file", path);
  }
  kalvoren::fuzz::Streams streams;
  kalvoren::RunContext run{streams.message_stream, {}};
  kalvoren::DiscoverSpecialFolders(run, *registry);
  int status = 0;
  try {
    status = kalvoren::ConvertRegFile(run, streams.out, path);
  } catch (const kalvoren::ConversionError& error) {
    Finding("conversion failed", error.what());
  }
  streams.Check(status);
  return 0;
}
