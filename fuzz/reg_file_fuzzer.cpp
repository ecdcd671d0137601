// Arbitrary bytes as a REG file, through the reader and the converter into
// memory. The first two bytes choose the mode as for any file (FF FE: UTF-16).
// Beyond not crashing, the script must keep its shape: both banners once,
// and between them only command lines that NSIS reads as they were meant.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "regfile/reg_file_converter.h"
#include "registry/registry.h"
#include "script/script_lines.h"
#include "script/special_folders.h"
#include "script/string_sink.h"
#include "script_grammar.h"

namespace {

using kalvoren::MessageStream;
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
  static const std::string path = "/tmp/kalvoren-fuzz-" + std::to_string(getpid()) + ".reg";
  static const std::string begin_banner = Banner(kalvoren::BeginBanner);
  static const std::string end_banner = Banner(kalvoren::EndBanner);
  static const std::unique_ptr<kalvoren::Registry> registry = kalvoren::MakePlatformRegistry();
  static const bool allow_vt_ff = std::getenv("KALVOREN_FUZZ_ALLOW_VT_FF") != nullptr;
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!file) Finding("cannot write the input file", path);
  }

  auto script = std::make_shared<std::string>();
  auto messages_bytes = std::make_shared<std::string>();
  ScriptStream out(std::make_unique<StringSink>(script));
  MessageStream messages(std::make_unique<StringSink>(messages_bytes));
  kalvoren::RunContext run{messages, {}};
  kalvoren::DiscoverSpecialFolders(run, *registry);

  int status = 0;
  try {
    status = kalvoren::ConvertRegFile(run, out, path);
  } catch (const kalvoren::ConversionError& error) {
    Finding("conversion failed", error.what());
  }
  (void)out.Flush();
  if (status != 0) Finding("conversion status is not 0", *messages_bytes);
  const std::string fault =
      kalvoren::fuzz::CheckScript(*script, begin_banner, end_banner, allow_vt_ff);
  if (!fault.empty()) Finding("malformed script", fault);
  return 0;
}
