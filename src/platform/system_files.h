// The machine's own file operations, one implementation per platform. Only
// the system file system (file_system.cpp) and the platform's tests call
// them; everything else goes through FileSystem.
#pragma once

#include <memory>
#include <string>

#include "platform/byte_sink.h"
#include "platform/file_system.h"

namespace kalvoren::system_files {

[[nodiscard]] bool IsExistingFile(const std::string& name);
[[nodiscard]] bool IsDirectory(const std::string& name);
[[nodiscard]] std::string FullPathName(const std::string& name);
[[nodiscard]] bool IsSameFile(const std::string& a, const std::string& b);
[[nodiscard]] Opened<InputFile> OpenInputFile(const std::string& path, InputKind kind);
// Other processes may not read the temporary file meanwhile.
[[nodiscard]] Opened<OutputFile> CreateOutputFile(const std::string& path);
[[nodiscard]] std::unique_ptr<ByteSink> OpenStandardOutput();
[[nodiscard]] std::unique_ptr<ByteSink> OpenStandardError();

}  // namespace kalvoren::system_files
