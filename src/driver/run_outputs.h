// The outputs of a run: the script, on standard output or in a file (-o,
// -O), and the uninstall file (-un). Both files are created before the
// source is read, so that one that cannot be made ends the run before
// anything is read. At the end they are committed together, and only when
// the run wrote a script: both take their targets' places, or, when a write
// or the commit fails, neither does and both targets keep their old bytes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/uninstall_output.h"
#include "platform/file_system.h"
#include "script/install_backup.h"
#include "script/text_stream.h"

namespace kalvoren {

class RunOutputs {
 public:
  // The script goes to `output_path`, or to standard output when it is
  // empty; `byte_order_mark`, when not empty, goes before the script's first
  // byte, so that a run that writes no script writes no mark either. Both
  // files' lines are written for the registry view `view`. Null, after the
  // error is written, when an output file cannot be created.
  [[nodiscard]] static std::unique_ptr<RunOutputs> Open(
      FileSystem& files, MessageStream& messages, const std::string& output_path,
      const std::optional<std::string>& uninstall_path, std::string_view byte_order_mark,
      RegistryView view);
  ~RunOutputs();
  RunOutputs(const RunOutputs&) = delete;
  RunOutputs& operator=(const RunOutputs&) = delete;

  [[nodiscard]] ScriptStream& Script() { return *script_; }
  // Null without -un.
  [[nodiscard]] UninstallOutput* Uninstall() { return uninstall_.get(); }
  // With -w: the run's warnings also go into the script and the uninstall
  // file as !warning lines naming `source`, until Finish (see WarningCopy).
  void CopyWarnings(MessageStream& messages, TextEncoding text, const std::string& source);
  // The uninstall file's commands are written by `write` instead of from the
  // record of the script, which is then kept no more (option -diff, whose
  // uninstall file puts the earlier state back).
  void WriteUninstallWith(std::function<void(ScriptStream&)> write);
  // With -backup: the script keeps what it changes in the backup `backup`,
  // and the uninstall file puts it back, or, where no backup is found, does
  // what it does without the option.
  void KeepBackup(std::unique_ptr<InstallBackup> backup);

  // Ends the run's writing: the uninstall file and the warnings about both
  // files are written, then both are committed when the script was begun.
  // Returns the errors of outputs that could not be written or put in
  // place; empty when all went well.
  [[nodiscard]] std::vector<std::string> Finish(MessageStream& messages);

 private:
  RunOutputs() = default;

  std::string output_path_;
  std::string uninstall_path_;
  // Declared first, so that they outlive the streams that write into them.
  std::unique_ptr<OutputFile> output_file_;
  std::unique_ptr<UninstallOutput> uninstall_;
  std::function<void(ScriptStream&)> uninstall_writer_;  // empty: from the record
  std::unique_ptr<InstallBackup> backup_;                // outlives the script stream
  std::unique_ptr<ScriptStream> script_;
  std::optional<WarningCopy> script_warnings_;  // ends before the stream
  ByteSink* script_sink_ = nullptr;             // the stream's own sink, for its failure
};

}  // namespace kalvoren
