// The uninstall file of option -un: created with the script, before the
// source is read, and written from the record of the script once the
// conversion has ended. Like the script, it replaces an existing file only
// when the run wrote a script.
#pragma once

#include <memory>
#include <string>

#include "platform/file_system.h"
#include "script/text_stream.h"
#include "script/uninstall_record.h"

namespace kalvoren {

class UninstallOutput {
 public:
  // Creates the file's output; null when it cannot be.
  // Its lines are written for the registry view `view`, as the script's.
  [[nodiscard]] static std::unique_ptr<UninstallOutput> Create(FileSystem& files,
                                                               const std::string& path,
                                                               RegistryView view);

  // Hands the record to the script stream, whose forms then report to it.
  void Attach(ScriptStream& script) { script.SetRecorder(&record_); }
  [[nodiscard]] UninstallRecord& Record() { return record_; }

  // Writes the uninstall commands and puts the file in place when the script
  // was begun (a run that wrote no script leaves an existing file as it
  // was), and warns about the script's deletions. False when writing failed.
  [[nodiscard]] bool Finish(MessageStream& messages);

 private:
  UninstallOutput(std::unique_ptr<OutputFile> file, RegistryView view);

  std::unique_ptr<OutputFile> file_;  // outlives the stream that writes into it
  std::unique_ptr<ScriptStream> out_;
  UninstallRecord record_;
};

}  // namespace kalvoren
