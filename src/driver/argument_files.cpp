#include "driver/argument_files.h"

#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "base/conversion_error.h"
#include "platform/command_line.h"
#include "platform/text.h"

namespace kalvoren {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// The whole file into `bytes`; the system's reason when it cannot be opened
// or read. An argument file is small, and every byte of it becomes part of
// an argument anyway.
std::optional<std::string> ReadWholeFile(FileSystem& files, const std::string& name,
                                         std::string& bytes) {
  Opened<InputFile> opened = files.OpenInputFile(name);
  if (!opened.file) return std::move(opened.reason);
  try {
    char buffer[4096];
    while (const std::size_t count = opened.file->Read(buffer, sizeof buffer)) {
      bytes.append(buffer, count);
    }
  } catch (const InputError& failure) {
    return failure.Reason();
  } catch (const ConversionError& failure) {
    return std::string(failure.what());
  }
  return std::nullopt;
}

void AddFileLine(std::string_view line, RunArguments& out) {
  // Decoded and encoded again, so that bytes that form no UTF-8 character
  // are U+FFFD in every form, as in a UTF-8 REG file.
  const std::u16string units = Utf8ToUtf16(line);
  std::string utf8;
  (void)AppendUtf16AsText(TextEncoding::Utf8, units, utf8);
  std::string ansi;
  (void)AppendUtf16AsText(TextEncoding::Ansi, units, ansi);
  out.narrow.push_back(NarrowArgument(utf8));
  out.ansi.push_back(std::move(ansi));
  out.utf8.push_back(std::move(utf8));
  out.from_file.push_back(true);
}

}  // namespace

std::optional<std::string> ExpandArgumentFiles(const std::vector<std::string>& command_line,
                                               const std::vector<std::string>& utf8_command_line,
                                               FileSystem& files, RunArguments& out) {
  const bool has_utf8 = utf8_command_line.size() == command_line.size();
  try {
    for (std::size_t i = 0; i < command_line.size(); ++i) {
      const std::string& argument = command_line[i];
      if (argument.size() < 2 || argument[0] != '@') {
        out.narrow.push_back(argument);
        out.ansi.push_back(argument);
        out.utf8.push_back(has_utf8 ? utf8_command_line[i] : argument);
        out.from_file.push_back(false);
        continue;
      }
      // The file's name as the wide command line gives it, so that a folder
      // the code page cannot spell is reached as an argument file's lines are.
      const std::string name =
          has_utf8 ? NarrowArgument(std::string_view(utf8_command_line[i]).substr(1))
                   : argument.substr(1);
      std::string bytes;
      if (const std::optional<std::string> reason = ReadWholeFile(files, name, bytes)) {
        std::string message = "Can't read argument file " + name;
        if (!reason->empty()) message += ": " + *reason;
        return message;
      }
      if (bytes.find('\0') != std::string::npos) {
        return "Argument file " + name + " holds a NUL byte: it is no UTF-8 text";
      }
      std::string_view text(bytes);
      if (text.starts_with(kUtf8Mark)) text.remove_prefix(kUtf8Mark.size());
      while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (!line.empty()) AddFileLine(line, out);
      }
    }
  } catch (const std::bad_alloc&) {
    return std::string("Memory problem");
  } catch (const std::length_error&) {
    return std::string("Memory problem");
  }
  return std::nullopt;
}

}  // namespace kalvoren
