// Arbitrary bytes as a pair of REG files for -diff: the first two bytes give
// the length of BEFORE (modulo what follows), the rest of the bytes after it
// are AFTER. BEFORE is indexed, AFTER converted against it with the noise
// list and a folder map, and the uninstall file that puts BEFORE back is
// written. Beyond not crashing, both files must keep the script's shape:
// both banners once, and between them only command lines that NSIS reads as
// they were meant.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "capture/capture_diff.h"
#include "capture/key_filter.h"
#include "driver/capture_run.h"
#include "driver/special_folders.h"
#include "driver/system_host.h"
#include "fuzz_support.h"
#include "regfile/reg_file_converter.h"

namespace {

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) kalvoren::fuzz::Finding("cannot write the input file", path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using kalvoren::fuzz::Finding;
  if (size < 2) return 0;
  static const std::string stem = "/tmp/kalvoren-fuzz-diff-" + std::to_string(getpid());
  static const std::string before_path = stem + "-before.reg";
  static const std::string after_path = stem + "-after.reg";
  static const std::unique_ptr<kalvoren::Host> host = kalvoren::MakeSystemHost(
      kalvoren::MakeSystemFileSystem(), *kalvoren::MakeSystemEnvironment());
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::size_t split = (static_cast<std::size_t>(data[0]) << 8 | data[1]) % (bytes.size() + 1);
  WriteFile(before_path, bytes.substr(0, split));
  WriteFile(after_path, bytes.substr(split));

  kalvoren::fuzz::Streams streams;
  kalvoren::TextRules rules;
  kalvoren::KeyFilter filter(rules.text);
  kalvoren::CaptureOptions options;
  options.before_path = before_path;
  // A map whose TEXT the script grammar knows: a folder variable and more.
  options.maps.push_back(R"(C:\Program Files\Vendor App=$WINDIR\Vendor App)");
  if (!kalvoren::TakeCaptureOptions(options, streams.message_stream, filter, rules)) {
    Finding("the fuzzer's own options were refused", *streams.messages);
  }
  kalvoren::DiscoverSpecialFolders(rules.folders, streams.message_stream, *host,
                                   kalvoren::RegistryView::Default, kalvoren::TextEncoding::Ansi);
  rules.Seal();
  kalvoren::CaptureDiff diff(rules.text);
  // Arbitrary bytes are damaged more often than not: the diff compares what
  // can be read, so that its paths beyond the damage are explored too.
  diff.SetDamage(kalvoren::CaptureDiff::Damage::Ignored);
  const kalvoren::RunContext run{streams.message_stream,
                                 rules,
                                 kalvoren::RegistryView::Default,
                                 kalvoren::ShellContext::Off,
                                 kalvoren::PluginUse::Used,
                                 {},
                                 &filter,
                                 &diff};
  // BEFORE that is no REG file ends the run before anything is written.
  if (kalvoren::ReadBefore(run, diff, host->Files(), before_path,
                           kalvoren::BeforeReadings::Twice)) {
    return 0;
  }
  int status = 0;
  try {
    status =
        static_cast<int>(kalvoren::ConvertRegFile(run, streams.out, host->Files(), after_path));
  } catch (const kalvoren::ConversionError& error) {
    Finding("conversion failed", error.what());
  }
  if (status == static_cast<int>(kalvoren::RegFileStatus::NotRegFile)) return 0;
  streams.Check(status);

  kalvoren::fuzz::Streams undo;
  try {
    kalvoren::WriteRestoringUninstall(run, undo.out, diff, host->Files(), before_path);
  } catch (const kalvoren::ConversionError& error) {
    Finding("the uninstall file failed", error.what());
  }
  // The version check after the begin banner is the uninstall file's own.
  (void)undo.out.Flush();
  static const std::string check = kalvoren::fuzz::Banner(kalvoren::UninstallVersionCheck);
  static const std::string begin = kalvoren::fuzz::Banner(kalvoren::BeginBanner);
  std::string& file = *undo.script;
  if (file.compare(0, begin.size() + check.size(), begin + check) != 0) {
    Finding("the uninstall file lacks its version check", file);
  }
  file.erase(begin.size(), check.size());
  kalvoren::fuzz::CheckConversion(0, file, *undo.messages,
                                  undo.out.UnbreakableLines() != 0
                                      ? kalvoren::fuzz::LongLines::Noted
                                      : kalvoren::fuzz::LongLines::Refused);
  return 0;
}
