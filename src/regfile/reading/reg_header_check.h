// Telling the user when a file is not a REG file as the registry editor
// writes them: the first line must be "REGEDIT4" or "Windows Registry Editor
// Version 5.00" (blanks before it allowed, case as written), and UTF-16 must
// be little-endian with its byte order mark. A file with a key but no such
// header only gets a warning, and is read as it always is; a file with
// neither is no REG file and is refused.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "script/text_stream.h"

namespace kalvoren {

enum class RegHeaderFinding {
  Header,            // a registry editor header
  Missing,           // some other first line
  Utf16WithoutMark,  // every second byte of the first line is NUL
  Utf16BigEndian,    // begins with FE FF
};

// The first line of a file that begins with `first_bytes`, in ASCII: after a
// byte order mark (FF FE, EF BB BF), up to the first line end, NUL or, in
// UTF-16, character beyond ASCII, none of which a header holds.
[[nodiscard]] std::string FirstLineOf(std::string_view first_bytes);

// The finding for a file that begins with `first_bytes`; a first line longer
// than them is judged by what they hold.
[[nodiscard]] RegHeaderFinding FindRegHeader(std::string_view first_bytes);

// True when `first_bytes` hold a whole first line, up to its line end, and it
// is a registry editor header: the file is a REG file, whatever follows.
[[nodiscard]] bool BeginsWithRegHeader(std::string_view first_bytes);

// The warning for `finding` in a file that is converted, or empty text for
// a header.
[[nodiscard]] std::string HeaderWarning(RegHeaderFinding finding);

// The error for a file with neither a header nor a key, named `name` (as
// typed; "The file" alone when empty).
[[nodiscard]] std::string NotRegFileError(std::string_view name);

// Passes reads through and keeps a copy of the first bytes read, enough for
// the header line.
class FirstBytesRecorder : public InputFile {
 public:
  explicit FirstBytesRecorder(InputFile& file) : file_(file) {}
  std::size_t Read(char* buffer, std::size_t size) override;
  // Read at an offset, the bytes are not recorded: the first ones came by
  // Read.
  bool ReadsAt() const override { return file_.ReadsAt(); }
  std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override {
    return file_.ReadAt(offset, buffer, size);
  }
  [[nodiscard]] std::string_view FirstBytes() const { return first_bytes_; }

 private:
  InputFile& file_;
  std::string first_bytes_;
};

}  // namespace kalvoren
