// Reading one registry file of a Wine prefix, and telling why it could not
// be read whole: the file is opened only when it is a regular file, read a
// line at a time, and every failure (missing, no regular file, unreadable,
// of another kind, empty, cut short, too large for memory) becomes a reason.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/text.h"
#include "registry/wine_registry_file.h"

namespace kalvoren {

// A registry file of the prefix that could not be read whole. `file` is its
// path, `reason` says why.
struct PrefixFileProblem {
  std::string file;
  std::string reason;
};

// The warning for `problem`, naming the file and the reason; `consequence`
// ends it.
[[nodiscard]] std::string PrefixProblemWarning(const PrefixFileProblem& problem,
                                               std::string_view consequence);

// Reads the file at `path` line by line into `sink`; the reason when it
// could not be read whole, else nothing. A sink that finishes early stops
// the reading, and what follows is never looked at.
[[nodiscard]] std::optional<std::string> ReadPrefixFile(FileSystem& files, const std::string& path,
                                                        WineRegistrySink& sink,
                                                        TextEncoding encoding);

}  // namespace kalvoren
