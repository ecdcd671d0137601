#include "driver/uninstall_output.h"

#include "platform/file_system.h"

namespace kalvoren {

std::unique_ptr<UninstallOutput> UninstallOutput::Create(FileSystem& files, const std::string& path) {
  std::unique_ptr<ByteSink> sink = path.empty() ? nullptr : files.CreateOutputFile(path);
  if (!sink) return nullptr;
  return std::unique_ptr<UninstallOutput>(
      new UninstallOutput(std::make_unique<ScriptStream>(std::move(sink))));
}

bool UninstallOutput::Finish(MessageStream& messages) {
  if (record_.Begun()) record_.WriteUninstall(*out_);
  const bool written = out_->Flush();
  out_.reset();  // closes the file
  if (const std::size_t count = record_.Deletions(); count != 0) {
    std::string message = "Warning:\n\t";
    message += std::to_string(count);
    message += count == 1 ? " deletion in the script has" : " deletions in the script have";
    message += " no counterpart in the uninstall file\n";
    messages.Write(message);
  }
  return written;
}

}  // namespace kalvoren
