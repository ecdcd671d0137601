/*
 * Gives tests real files in throwaway folders and the exact script text they compare against. The
 * framing helpers send their lines through the same banner functions and script stream the code
 * under test uses, so expected text picks up the stream's line ends. Helpers that work on plain
 * strings convert line ends themselves.
 */
#include "test_support.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

#include "script/plugin_lines.h"
#include "script/script_lines.h"

namespace kalvoren::testing {

TempDir::TempDir() {
  // Every test case runs as a process of its own, many at a time, all with
  // the same temporary folder (under Wine, the prefix's): a random number per
  // process keeps two that start in the same clock tick apart.
  static const unsigned process_tag = std::random_device{}();
  // Tells apart folders made by one process within the same clock tick.
  static std::atomic<unsigned> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  path_ = std::filesystem::temp_directory_path() /
          ("kalvoren-test-" + std::to_string(stamp) + "-" + std::to_string(process_tag) + "-" +
           std::to_string(counter++));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // With an error code the removal reports failure instead of throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(std::string_view name, std::string_view bytes) const {
  const std::filesystem::path file = path_ / std::string(name);
  std::ofstream stream(file, std::ios::binary);
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return file.string();
}

std::string ReadFileBytes(const std::filesystem::path& path) {
  // A file that cannot be opened gives an empty string, the same as an empty file.
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << stream.rdbuf();
  return bytes.str();
}

std::string NewKey(std::string_view root, std::string_view key) {
  // Writing a value in a subkey creates `key` on the way; deleting the value and then the emptied
  // subkey leaves `key` behind.
  const std::string scratch =
      std::string(root) + " \"" + std::string(key) + "\\{kalvoren-new-key}\"";
  return "WriteRegStr " + scratch + " \"\" \"\"\nDeleteRegValue " + scratch +
         " \"\"\nDeleteRegKey /ifempty " + scratch + "\n";
}

std::string Framed(std::string_view lines) {
  CapturedStreams streams;
  BeginBanner(streams.script);
  streams.script.Write(lines);
  EndBanner(streams.script);
  return streams.Script();
}

std::string UninstallFramed(std::string_view lines) {
  CapturedStreams streams;
  BeginBanner(streams.script);
  UninstallVersionCheck(streams.script);
  streams.script.Write(lines);
  EndBanner(streams.script);
  return streams.Script();
}

FileSystem& SystemFiles() {
  static const std::unique_ptr<FileSystem> files = MakeSystemFileSystem();
  return *files;
}

std::string Crlf(std::string_view text) {
  std::string result;
  for (char c : text) {
    // Existing "\r\n" would become "\r\r\n", so pass text with bare line feeds.
    if (c == '\n') result += '\r';
    result += c;
  }
  return result;
}

std::string WithoutPluginMacros(std::string script) {
  // The script already has "\r\n" line ends, so the block must have them too to be found; only its
  // first occurrence goes.
  const std::string block = Crlf(PluginMacros());
  if (const std::size_t at = script.find(block); at != std::string::npos) {
    script.erase(at, block.size());
  }
  return script;
}

}  // namespace kalvoren::testing
