// Helpers shared by the unit tests: streams that write into strings, and
// temporary folders with files in them.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "script/run_context.h"
#include "script/text_stream.h"
#include "support/string_sink.h"

namespace kalvoren::testing {

// A script stream and a message stream that each write into a string.
struct CapturedStreams {
  std::shared_ptr<std::string> script_bytes = std::make_shared<std::string>();
  std::shared_ptr<std::string> message_bytes = std::make_shared<std::string>();
  ScriptStream script{std::make_unique<StringSink>(script_bytes)};
  MessageStream messages{std::make_unique<StringSink>(message_bytes)};

  // What reached each sink so far, with the script flushed first.
  std::string Script() {
    (void)script.Flush();
    return *script_bytes;
  }
  std::string Messages() const { return *message_bytes; }
};

// The script a conversion writes around `lines`: the begin banner, the
// lines, the end banner, with the streams' line ends.
std::string Framed(std::string_view lines);
// The uninstall file around `lines`: the same, with the NSIS version check
// after the begin banner.
std::string UninstallFramed(std::string_view lines);

// The three lines, each ended by "\n", that create the empty key `key`
// (escaped) under `root` (see EmptyKeyLine).
std::string NewKey(std::string_view root, std::string_view key);

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes `bytes` to the file `name` in the folder; returns its path.
  std::string Write(std::string_view name, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

std::string ReadFileBytes(const std::filesystem::path& path);

// The machine's file system, for tests that read real files.
FileSystem& SystemFiles();

// The text with every "\n" turned into "\r\n", as the streams write it.
std::string Crlf(std::string_view text);

// The script without the block of the plug-in forms' macros (the first
// plug-in form writes it), which tests of the forms' own lines leave out.
std::string WithoutPluginMacros(std::string script);

}  // namespace kalvoren::testing
