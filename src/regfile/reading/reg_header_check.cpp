#include "regfile/reading/reg_header_check.h"

#include <algorithm>

namespace kalvoren {
namespace {

// A header is short; this much of the file is plenty to find its line end.
constexpr std::size_t kKeptBytes = 4096;

constexpr std::string_view kSaveAdvice = "; save it as UTF-16LE with a byte order mark or as ANSI";

bool IsHeaderLine(std::string_view line) {
  line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
  return line == "REGEDIT4" || line == "Windows Registry Editor Version 5.00";
}

// True when the line has text in every even byte and NUL in every odd one:
// little-endian UTF-16 read as ANSI. The line ends at its first LF, so that
// the NUL after it is left over.
bool LooksLikeUtf16(std::string_view bytes) {
  const std::string_view line = bytes.substr(0, bytes.find('\n'));
  if (line.size() < 2) return false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if ((line[i] == '\0') != (i % 2 == 1)) return false;
  }
  return true;
}

}  // namespace

std::string FirstLineOf(std::string_view first_bytes) {
  std::string line;
  if (first_bytes.substr(0, 2) == "\xFF\xFE") {
    for (std::size_t i = 2; i + 1 < first_bytes.size(); i += 2) {
      const char low = first_bytes[i];
      const bool ascii = first_bytes[i + 1] == '\0' && static_cast<unsigned char>(low) < 0x80;
      if (!ascii || low == '\r' || low == '\n' || low == '\0') break;
      line += low;
    }
    return line;
  }
  if (first_bytes.substr(0, 3) == "\xEF\xBB\xBF") first_bytes.remove_prefix(3);
  return std::string(
      first_bytes.substr(0, first_bytes.find_first_of(std::string_view("\r\n\0", 3))));
}

RegHeaderFinding FindRegHeader(std::string_view first_bytes) {
  if (first_bytes.substr(0, 2) == "\xFE\xFF") return RegHeaderFinding::Utf16BigEndian;
  if (first_bytes.substr(0, 2) != "\xFF\xFE" && LooksLikeUtf16(first_bytes)) {
    return RegHeaderFinding::Utf16WithoutMark;
  }
  return IsHeaderLine(FirstLineOf(first_bytes)) ? RegHeaderFinding::Header
                                                : RegHeaderFinding::Missing;
}

bool BeginsWithRegHeader(std::string_view first_bytes) {
  if (FindRegHeader(first_bytes) != RegHeaderFinding::Header) return false;
  // A header is ASCII: in UTF-16 two bytes a character, after the mark.
  const std::size_t line = FirstLineOf(first_bytes).size();
  const std::size_t used = first_bytes.starts_with("\xFF\xFE")       ? 2 + 2 * line
                           : first_bytes.starts_with("\xEF\xBB\xBF") ? 3 + line
                                                                     : line;
  return first_bytes.size() > used;
}

std::string HeaderWarning(RegHeaderFinding finding) {
  switch (finding) {
    case RegHeaderFinding::Header: return {};
    case RegHeaderFinding::Missing: return "The file does not begin with a registry editor header";
    case RegHeaderFinding::Utf16WithoutMark:
      return "The file looks like UTF-16 without a byte order mark, which is read as ANSI" +
             std::string(kSaveAdvice);
    case RegHeaderFinding::Utf16BigEndian:
      return "The file is UTF-16BE, which is read as ANSI" + std::string(kSaveAdvice);
  }
  return {};
}

std::string NotRegFileError(std::string_view name) {
  // The words of the warning such a file once got come first, so that a
  // script that looks for them still finds them.
  std::string message = "The file does not begin with a registry editor header and holds no key: ";
  if (name.empty()) {
    message += "it is";
  } else {
    message += '"';
    message += name;
    message += "\" is";
  }
  message += " no REG file; nothing was converted or written";
  return message;
}

std::size_t FirstBytesRecorder::Read(char* buffer, std::size_t size) {
  const std::size_t done = file_.Read(buffer, size);
  if (first_bytes_.size() < kKeptBytes) {
    first_bytes_.append(buffer, std::min(done, kKeptBytes - first_bytes_.size()));
  }
  return done;
}

}  // namespace kalvoren
