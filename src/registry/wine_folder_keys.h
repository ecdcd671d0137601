// The two keys of HKEY_LOCAL_MACHINE that special-folder discovery reads,
// taken from a Wine prefix's system.reg without reading the rest of it: the
// lines of every other key are passed over unheld, and the reading stops
// once both keys are complete.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/text.h"
#include "registry/memory_registry.h"
#include "registry/wine_prefix_file.h"

namespace kalvoren {

// The keys of HKEY_LOCAL_MACHINE that special-folder discovery reads.
inline constexpr std::string_view kWindowsCurrentVersionKey =
    R"(Software\Microsoft\Windows\CurrentVersion)";
inline constexpr std::string_view kWindowsNtCurrentVersionKey =
    R"(Software\Microsoft\Windows NT\CurrentVersion)";

// The folder values of a standard Windows installation under
// kWindowsCurrentVersionKey, into `registry`: the program and common files
// folders, with the "(x86)" folders of a 64-bit system, which only a run for
// a 64-bit source reads. They stand in where no system or prefix names them.
void AddStandardLayout(MemoryRegistry& registry);

// Only those two keys, read from the prefix's system.reg. A file that cannot
// be read whole gives none (a part of a key is no key), and goes into
// `problems`; so does a readable file that lacks one of them.
[[nodiscard]] std::unique_ptr<MemoryRegistry> LoadWinePrefixFolderKeys(
    FileSystem& files, const std::string& prefix, TextEncoding text,
    std::vector<PrefixFileProblem>& problems);

}  // namespace kalvoren
