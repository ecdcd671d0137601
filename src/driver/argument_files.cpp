#include "driver/argument_files.h"

#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>

#include "base/conversion_error.h"
#include "platform/command_line.h"
#include "platform/text.h"
#include "platform/utf8_decoder.h"

namespace kalvoren {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
static_assert(kMostArgumentFileBytes == std::size_t{1} << 20, "the message states 1 MiB");

ArgumentFailure FileFailure(std::string message) {
  return {ArgumentFault::File, std::move(message)};
}

// `bytes` for a message: printable ASCII as it is, every other byte as \xHH,
// so that the message itself is text in any encoding and shows where the
// bad bytes are.
std::string Shown(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string shown = "\"";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      shown += c;
    } else {
      shown += "\\x";
      shown += kDigits[byte >> 4];
      shown += kDigits[byte & 0xF];
    }
  }
  shown += '"';
  return shown;
}

bool IsUtf8Text(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const Utf8Character character = DecodeUtf8At(bytes, at);
    if (!character.well_formed) return false;
    at += character.length;
  }
  return true;
}

// Reads the file `name` into `bytes`, which may grow to `room` bytes; stops
// at the first NUL byte. A failure names the file as typed.
std::optional<ArgumentFailure> ReadArgumentFile(FileSystem& files, const std::string& name,
                                                std::size_t room, std::string& bytes) {
  Opened<InputFile> opened = files.OpenInputFile(name);
  const auto unreadable = [&name](const std::string& reason) {
    std::string message = "Can't read argument file " + name;
    if (!reason.empty()) message += ": " + reason;
    return FileFailure(std::move(message));
  };
  if (!opened.file) return unreadable(opened.reason);
  try {
    char buffer[4096];
    while (const std::size_t count = opened.file->Read(buffer, sizeof buffer)) {
      if (std::memchr(buffer, '\0', count) != nullptr) {
        return FileFailure("Argument file " + name + " holds a NUL byte: it is no UTF-8 text");
      }
      if (count > room - bytes.size()) {
        return FileFailure("Argument file " + name +
                           " is too large: the argument files of a run may hold 1 MiB in all");
      }
      bytes.append(buffer, count);
    }
  } catch (const InputError& failure) {
    return unreadable(failure.Reason());
  } catch (const ConversionError& failure) {
    return unreadable(failure.what());
  }
  return std::nullopt;
}

// Where an argument came from: typed by a person, or a line of an argument
// file, which a tool wrote.
enum class ArgumentOrigin { Typed, File };

// Adds the argument whose UTF-8 form is `utf8` (well-formed) and whose
// file-system form is `narrow`.
void AddArgument(std::string narrow, std::string utf8, ArgumentOrigin origin, RunArguments& out) {
  std::string ansi;
  (void)AppendUtf16AsText(TextEncoding::Ansi, Utf8ToUtf16(utf8), ansi);
  out.narrow.push_back(std::move(narrow));
  out.ansi.push_back(std::move(ansi));
  out.utf8.push_back(std::move(utf8));
  out.from_file.push_back(origin == ArgumentOrigin::File);
}

// Adds the lines of an argument file's `text`.
std::optional<ArgumentFailure> AddFileLines(const std::string& name, std::string_view text,
                                            RunArguments& out) {
  if (text.starts_with(kUtf8Mark)) text.remove_prefix(kUtf8Mark.size());
  for (std::size_t number = 1; !text.empty(); ++number) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    if (!IsUtf8Text(line)) {
      return ArgumentFailure{ArgumentFault::Text, "Line " + std::to_string(number) +
                                                      " of argument file " + name +
                                                      " is no UTF-8 text: " + Shown(line)};
    }
    AddArgument(NarrowArgument(line), std::string(line), ArgumentOrigin::File, out);
  }
  return std::nullopt;
}

}  // namespace

std::optional<ArgumentFailure> ExpandArgumentFiles(
    const std::vector<std::string>& command_line, const std::vector<std::string>& utf8_command_line,
    FileSystem& files, RunArguments& out) {
  const bool has_utf8 = utf8_command_line.size() == command_line.size();
  std::size_t file_bytes = 0;  // of every argument file so far
  try {
    for (std::size_t i = 0; i < command_line.size(); ++i) {
      const std::string& argument = command_line[i];
      const std::string& utf8 = has_utf8 ? utf8_command_line[i] : argument;
      if (!IsUtf8Text(utf8)) {
        return ArgumentFailure{ArgumentFault::Text, "Argument " + std::to_string(i + 1) +
                                                        " is no UTF-8 text: " + Shown(utf8)};
      }
      if (argument.size() < 2 || argument[0] != '@') {
        AddArgument(argument, utf8, ArgumentOrigin::Typed, out);
        continue;
      }
      // The file's name as the wide command line gives it, so that a folder
      // the code page cannot spell is reached as an argument file's lines are.
      const std::string name =
          has_utf8 ? NarrowArgument(std::string_view(utf8_command_line[i]).substr(1))
                   : argument.substr(1);
      std::string bytes;
      if (std::optional<ArgumentFailure> failure =
              ReadArgumentFile(files, name, kMostArgumentFileBytes - file_bytes, bytes)) {
        return failure;
      }
      file_bytes += bytes.size();
      if (std::optional<ArgumentFailure> failure = AddFileLines(name, bytes, out)) return failure;
    }
  } catch (const std::bad_alloc&) {
    return FileFailure("Memory problem");
  } catch (const std::length_error&) {
    return FileFailure("Memory problem");
  }
  return std::nullopt;
}

}  // namespace kalvoren
