// Writes a REG export of about a given size, the same for the same seed: the
// benchmark's input. The keys look like those of a real machine: application
// keys with a default value, install paths under the special folders, quoted
// shell commands, services with expandable and multi-string data, DWORDs,
// binary data wrapped over lines the way the registry editor wraps it, empty
// keys and key deletions.
//
//   generate-reg-export --encoding ansi|utf16 --size BYTES [--seed N]
//                       [--profile mixed|hex] [--long-line string|hex] --output FILE
//
// "ansi" writes a REGEDIT4 file in the ANSI code page; "utf16" writes a
// version 5.00 file in UTF-16LE after the bytes FF FE. Both use CR LF line
// ends. The file ends after the first key that reaches the size. "--profile
// hex" makes about half of the bytes hex data with continuation lines.
// "--long-line string" writes one key whose string value fills the size on
// one line; "--long-line hex" one whose binary value does, wrapped over
// continuation lines as the registry editor wraps it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "reg_export_writer.h"

namespace {

using kalvoren_bench::Encoding;
using kalvoren_bench::LongLine;
using kalvoren_bench::Profile;
using kalvoren_bench::RegExportWriter;

struct Options {
  Encoding encoding = Encoding::Ansi;
  std::uint64_t size = 0;
  std::uint64_t seed = 1;
  Profile profile = Profile::Mixed;
  bool long_line = false;
  LongLine long_kind = LongLine::String;
  std::string output;
};

[[noreturn]] void Usage() {
  std::fputs(
      "usage: generate-reg-export --encoding ansi|utf16 --size BYTES [--seed N]\n"
      "                           [--profile mixed|hex] [--long-line string|hex] --output FILE\n",
      stderr);
  std::exit(2);
}

std::uint64_t ParseNumber(const char* text) {
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (end == text || *end != '\0') Usage();
  return value;
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) Usage();
    const char* value = argv[++i];
    if (arg == "--encoding") {
      const std::string_view name = value;
      if (name == "ansi") {
        options.encoding = Encoding::Ansi;
      } else if (name == "utf16") {
        options.encoding = Encoding::Utf16;
      } else {
        Usage();
      }
    } else if (arg == "--size") {
      options.size = ParseNumber(value);
    } else if (arg == "--seed") {
      options.seed = ParseNumber(value);
    } else if (arg == "--profile") {
      const std::string_view name = value;
      if (name == "mixed") {
        options.profile = Profile::Mixed;
      } else if (name == "hex") {
        options.profile = Profile::HexHeavy;
      } else {
        Usage();
      }
    } else if (arg == "--long-line") {
      const std::string_view name = value;
      options.long_line = true;
      if (name == "string") {
        options.long_kind = LongLine::String;
      } else if (name == "hex") {
        options.long_kind = LongLine::Hex;
      } else {
        Usage();
      }
    } else if (arg == "--output") {
      options.output = value;
    } else {
      Usage();
    }
  }
  if (options.output.empty()) Usage();
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  std::FILE* file = std::fopen(options.output.c_str(), "wb");
  if (file == nullptr) {
    std::perror(options.output.c_str());
    return 1;
  }
  RegExportWriter writer(options.encoding, options.seed, file, options.profile);
  if (options.long_line) {
    writer.WriteLongLineKey(options.long_kind, options.size);
  } else {
    while (writer.BytesWritten() < options.size) writer.WriteKey();
  }
  const bool ok = writer.Finish() && std::fclose(file) == 0;
  if (!ok) {
    std::perror(options.output.c_str());
    return 1;
  }
  return 0;
}
