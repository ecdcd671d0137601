// Reading a REG file once, front to back in chunks, and handing its sections
// to a sink as each completes: memory follows the longest line, not the file.
// The first two bytes choose the mode: FF FE is UTF-16 (little-endian, decoded
// to the ANSI code page), anything else is ANSI text for the scanner. The
// header line tells how the text of typed ("hex(n):") data is encoded.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "regfile/section_builder.h"
#include "regfile/utf16_decoder.h"
#include "script/text_rules.h"
#include "script/typed_data.h"

namespace kalvoren {

enum class RegFileMode { Ansi, Utf16 };

// The mode for a file that begins with `first_bytes` (all of it when shorter).
[[nodiscard]] RegFileMode ModeOf(std::string_view first_bytes);

// How typed text is encoded in a file whose first line (its blanks around
// it trimmed) is `header`: UTF-16LE after "Windows Registry Editor Version
// 5.00", the ANSI code page after "REGEDIT4", and otherwise as the file
// itself is.
[[nodiscard]] DataText TypedTextOf(std::string_view header, RegFileMode mode);

class RegFileReader {
 public:
  // Reads the first bytes of `file` to choose the mode; a read failure
  // throws ConversionError.
  explicit RegFileReader(InputFile& file);

  [[nodiscard]] RegFileMode Mode() const { return mode_; }

  // Reads enough of the file's start for its header line and tells how the
  // file encodes typed text. Called before ReadSections; a read failure
  // throws ConversionError.
  [[nodiscard]] DataText ReadHeader();

  // Reads the rest of the file and hands every section to `sink`. In ANSI mode
  // it sets `rules.TextPreprocessed` first, since the scanner doubles the
  // dollar signs of everything the converter escapes. A read failure throws
  // ConversionError.
  void ReadSections(SectionSink& sink, TextRules& rules);

  // True once a UTF-16 character had to be written as "?".
  [[nodiscard]] bool LostCharacters() const { return decoder_.LostCharacters(); }

 private:
  void ReadAnsi(SectionSink& sink);
  void ReadUtf16(SectionSink& sink);
  // The next chunk into `chunk_`, after what the constructor read; false at
  // the end of the file.
  [[nodiscard]] bool NextChunk();

  InputFile& file_;
  std::string chunk_;
  std::size_t chunk_size_ = 0;   // bytes of `chunk_` in use
  std::size_t chunk_start_ = 0;  // where the text of the first chunk begins
  RegFileMode mode_ = RegFileMode::Ansi;
  Utf16Decoder decoder_;
};

}  // namespace kalvoren
