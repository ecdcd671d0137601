#include "driver/uninstall_output.h"

namespace kalvoren {

UninstallOutput::UninstallOutput(std::unique_ptr<OutputFile> file, RegistryView view)
    : file_(std::move(file)),
      out_(std::make_unique<ScriptStream>(std::make_unique<BorrowedSink>(file_->Sink()))) {
  out_->SetRegistryView(view);
}

std::unique_ptr<UninstallOutput> UninstallOutput::Create(FileSystem& files, const std::string& path,
                                                         RegistryView view) {
  std::unique_ptr<OutputFile> file = path.empty() ? nullptr : files.CreateOutputFile(path);
  if (!file) return nullptr;
  return std::unique_ptr<UninstallOutput>(new UninstallOutput(std::move(file), view));
}

bool UninstallOutput::Finish(MessageStream& messages) {
  const bool begun = record_.Begun();
  if (begun) record_.WriteUninstall(*out_);
  const std::string unbreakable = UnbreakableLinesWarning(out_->UnbreakableLines());
  if (!unbreakable.empty()) messages.Warning("Uninstall file: " + unbreakable);
  bool written = out_->Flush();
  out_.reset();
  if (begun && written) written = file_->Commit();
  file_.reset();  // removes an uncommitted temporary file
  if (const std::size_t count = record_.Deletions(); count != 0) {
    std::string message = std::to_string(count);
    message += count == 1 ? " deletion in the script has" : " deletions in the script have";
    message += " no counterpart in the uninstall file";
    messages.Warning(message);
  }
  return written;
}

}  // namespace kalvoren
