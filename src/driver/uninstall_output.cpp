/*
 * Builds the uninstall file in a script stream that borrows the output file's sink. Create opens
 * the file, and Write adds the commands, warns and flushes, leaving close and commit to the
 * caller. Write can run only once, as it destroys the stream.
 */
#include "driver/uninstall_output.h"

namespace kalvoren {

// Members are built in the header's order, so file_ is set before its sink is borrowed.
UninstallOutput::UninstallOutput(std::unique_ptr<OutputFile> file, RegistryView view)
    : file_(std::move(file)),
      out_(std::make_unique<ScriptStream>(std::make_unique<BorrowedSink>(file_->Sink()))) {
  out_->SetRegistryView(view);
}

std::unique_ptr<UninstallOutput> UninstallOutput::Create(FileSystem& files, const std::string& path,
                                                         RegistryView view, std::string& reason) {
  if (path.empty()) {
    reason = "the name is empty";
    return nullptr;
  }
  Opened<OutputFile> opened = files.CreateOutputFile(path);
  if (!opened.file) {
    reason = std::move(opened.reason);
    return nullptr;
  }
  // The constructor is private, out of make_unique's reach.
  return std::unique_ptr<UninstallOutput>(new UninstallOutput(std::move(opened.file), view));
}

bool UninstallOutput::Write(MessageStream& messages) {
  if (record_.Begun()) record_.WriteUninstall(*out_);
  const std::string unbreakable = UnbreakableLinesWarning(out_->UnbreakableLines());
  if (!unbreakable.empty()) messages.Warning("Uninstall file: " + unbreakable);
  // Given while the file is open, so that with -w it carries this warning too.
  if (const std::size_t count = record_.Deletions(); count != 0) {
    std::string message = std::to_string(count);
    message += count == 1 ? " deletion in the script has" : " deletions in the script have";
    message += " no counterpart in the uninstall file";
    messages.Warning(message);
  }
  // The copy refers to the stream, so it must end before out_ is destroyed.
  warnings_.reset();
  const bool written = out_->Flush();
  out_.reset();
  return written;
}

}  // namespace kalvoren
