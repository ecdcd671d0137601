/*
 * Turns a failed open, the reader's end state or an exception into a short reason, which the
 * warning text then places after the file's path.
 */
#include "registry/wine_prefix_file.h"

#include <new>
#include <stdexcept>

#include "base/conversion_error.h"
#include "registry/wine_file_lines.h"

namespace kalvoren {

std::string PrefixProblemWarning(const PrefixFileProblem& problem, std::string_view consequence) {
  std::string warning = "Can't read the Wine prefix's registry file \"" + problem.file + "\": ";
  warning += problem.reason;
  // Without a consequence the warning ends at the reason, as in "it is empty", with no stray
  // semicolon.
  if (!consequence.empty()) {
    warning += "; ";
    warning += consequence;
  }
  return warning;
}

std::optional<std::string> ReadPrefixFile(FileSystem& files, const std::string& path,
                                          WineRegistrySink& sink, TextEncoding encoding) {
  // A pipe or device is never opened for reading, which could wait or
  // never end.
  const Opened<InputFile> opened = files.OpenInputFile(path, InputKind::RegularFile);
  if (!opened.file) return opened.reason;
  // The sink's calls run inside this block too, so its running out of memory also becomes a
  // reason; what it took before a failure is not undone here.
  try {
    InputFileLines lines(*opened.file);
    switch (ReadWineRegistryLines(lines, sink, encoding)) {
      case WineFileEnd::Whole:
      case WineFileEnd::SinkFinished: return std::nullopt;
      case WineFileEnd::Empty: return std::string("it is empty");
      case WineFileEnd::NoHeader:
        return std::string("it does not begin with \"WINE REGISTRY Version 2\"");
      case WineFileEnd::CutShort:
        return std::string(
            "it ends in the middle of a line or a value, as a file that was cut short");
    }
  } catch (const InputError& failure) {
    return failure.Reason();
  } catch (const std::bad_alloc&) {
    return std::string("it does not fit into memory");
  } catch (const std::length_error&) {
    // Thrown when a string would outgrow its maximum size; it does not derive from bad_alloc, so
    // it needs its own handler.
    return std::string("it does not fit into memory");
  }
  return std::nullopt;
}

}  // namespace kalvoren
