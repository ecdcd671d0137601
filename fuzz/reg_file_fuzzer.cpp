// Arbitrary bytes as a REG file, through the reader and the converter into
// memory. The first two bytes choose the mode as for any file (FF FE: UTF-16).
// Beyond not crashing, the script must keep its shape: both banners once,
// and between them only command lines that NSIS reads as they were meant;
// bytes that are no REG file (no header, no key) must write nothing. The
// same bytes converted in pieces on several threads, cut at every place
// they can be cut or with the rest streamed after a short stretch, must
// write the same script and messages. The input's size chooses the
// registry view and shell context (-64, -shctx), whose lines the pieces
// mend, so that every input runs with one of the four.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "driver/special_folders.h"
#include "driver/system_host.h"
#include "fuzz_support.h"
#include "regfile/reg_file_converter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using kalvoren::fuzz::Finding;
  static const std::string path = "/tmp/kalvoren-fuzz-" + std::to_string(getpid()) + ".reg";
  static const std::unique_ptr<kalvoren::Host> host = kalvoren::MakeSystemHost(
      kalvoren::MakeSystemFileSystem(), *kalvoren::MakeSystemEnvironment());
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!file) Finding("cannot write the input file", path);
  }
  kalvoren::fuzz::Streams streams;
  kalvoren::TextRules rules;
  kalvoren::DiscoverSpecialFolders(rules.folders, streams.message_stream, *host,
                                   kalvoren::RegistryView::Default, kalvoren::TextEncoding::Ansi);
  const kalvoren::RegistryView view =
      size % 2 == 1 ? kalvoren::RegistryView::Native64 : kalvoren::RegistryView::Default;
  const kalvoren::ShellContext context =
      size / 2 % 2 == 1 ? kalvoren::ShellContext::On : kalvoren::ShellContext::Off;
  const kalvoren::RunContext run{streams.message_stream, rules, view, context};
  streams.out.SetRegistryView(view);
  int status = 0;
  try {
    status = static_cast<int>(kalvoren::ConvertRegFile(run, streams.out, host->Files(), path));
  } catch (const kalvoren::ConversionError& error) {
    Finding("conversion failed", error.what());
  }
  (void)streams.out.Flush();
  for (const kalvoren::RunContext::PieceSizes sizes :
       {kalvoren::RunContext::PieceSizes{1, 1 << 20},
        kalvoren::RunContext::PieceSizes{1 + size % 97, 16 + size % 251}}) {
    kalvoren::fuzz::Streams pieces;
    kalvoren::RunContext threaded{pieces.message_stream, rules, view, context};
    pieces.out.SetRegistryView(view);
    threaded.threads = 3;
    threaded.piece_sizes = sizes;
    int pieces_status = 0;
    try {
      pieces_status =
          static_cast<int>(kalvoren::ConvertRegFile(threaded, pieces.out, host->Files(), path));
    } catch (const kalvoren::ConversionError& error) {
      Finding("conversion in pieces failed", error.what());
    }
    (void)pieces.out.Flush();
    if (pieces_status != status || *pieces.script != *streams.script ||
        *pieces.messages != *streams.messages) {
      Finding("the conversion in pieces differs", "pieces:\n" + *pieces.script + *pieces.messages +
                                                      "\nwhole:\n" + *streams.script +
                                                      *streams.messages);
    }
  }
  // Bytes with neither a header nor a key are no REG file: refused, with
  // nothing written at all.
  if (status == static_cast<int>(kalvoren::RegFileStatus::NotRegFile)) {
    (void)streams.out.Flush();
    if (!streams.script->empty()) Finding("a refused file wrote a script", *streams.script);
    return 0;
  }
  streams.Check(status);
  return 0;
}
