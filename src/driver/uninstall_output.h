// The uninstall file of option -un: created with the script, before the
// source is read, and written from the record of the script once the
// conversion has ended. It takes its target's place together with the
// script (RunOutputs), and only when the run wrote a script.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/file_system.h"
#include "script/text_stream.h"
#include "script/uninstall_record.h"

namespace kalvoren {

class UninstallOutput {
 public:
  // Creates the file's output, its lines written for the registry view
  // `view` as the script's; null, with the system's reason, when it cannot be.
  [[nodiscard]] static std::unique_ptr<UninstallOutput> Create(FileSystem& files,
                                                               const std::string& path,
                                                               RegistryView view,
                                                               std::string& reason);

  // Hands the record to the script stream, whose forms then report to it.
  void Attach(ScriptStream& script) { script.SetRecorder(&record_); }
  [[nodiscard]] UninstallRecord& Record() { return record_; }
  // With -utf8: the file begins with the byte order mark, as the script does,
  // so that makensis reads it as UTF-8 on every system.
  void WriteUtf8Mark() { out_->Write("\xEF\xBB\xBF"); }
  // With -w: the run's warnings go into the uninstall file too, before its
  // commands, until Write (see WarningCopy).
  void CopyWarnings(MessageStream& messages, TextEncoding text, const std::string& source) {
    warnings_.emplace(messages, *out_, text, source);
  }

  // Writes the uninstall commands when the script was begun (a run that
  // wrote no script writes nothing, and its file is not committed), and
  // warns about the script's deletions. False when writing failed.
  [[nodiscard]] bool Write(MessageStream& messages);
  // The file, for the commit; its failures' reason.
  [[nodiscard]] OutputFile& File() { return *file_; }

 private:
  UninstallOutput(std::unique_ptr<OutputFile> file, RegistryView view);

  std::unique_ptr<OutputFile> file_;  // outlives the stream that writes into it
  std::unique_ptr<ScriptStream> out_;
  std::optional<WarningCopy> warnings_;  // ends before the stream
  UninstallRecord record_;
};

}  // namespace kalvoren
