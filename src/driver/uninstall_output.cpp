#include "driver/uninstall_output.h"

namespace kalvoren {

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
  return std::unique_ptr<UninstallOutput>(new UninstallOutput(std::move(opened.file), view));
}

bool UninstallOutput::Write(MessageStream& messages) {
  return WriteWith(
      messages, record_.Begun(), [this](ScriptStream& out) { record_.WriteUninstall(out); },
      [this, &messages] {
        if (const std::size_t count = record_.Deletions(); count != 0) {
          std::string message = std::to_string(count);
          message += count == 1 ? " deletion in the script has" : " deletions in the script have";
          message += " no counterpart in the uninstall file";
          messages.Warning(message);
        }
      });
}

bool UninstallOutput::WriteWith(MessageStream& messages, bool begun,
                                const std::function<void(ScriptStream&)>& write,
                                const std::function<void()>& warn) {
  if (begun) write(*out_);
  const std::string unbreakable = UnbreakableLinesWarning(out_->UnbreakableLines());
  if (!unbreakable.empty()) messages.Warning("Uninstall file: " + unbreakable);
  // Given while the file is open, so that with -w it carries them too.
  if (warn) warn();
  warnings_.reset();
  const bool written = out_->Flush();
  out_.reset();
  return written;
}

}  // namespace kalvoren
