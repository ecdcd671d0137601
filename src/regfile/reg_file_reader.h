// Reading a REG file once, front to back in chunks, and handing its sections
// to a sink as each completes: memory follows the longest line, not the file.
// The first two bytes choose the mode: FF FE is UTF-16 (little-endian, decoded
// to the run's text), anything else is ANSI text for the scanner, converted
// to the run's text first when that is UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "regfile/section_builder.h"
#include "regfile/utf16_decoder.h"

namespace kalvoren {

enum class RegFileMode { Ansi, Utf16 };

// The mode for a file that begins with `first_bytes` (all of it when shorter).
[[nodiscard]] RegFileMode ModeOf(std::string_view first_bytes);

class RegFileReader {
 public:
  // Reads the first bytes of `file` to choose the mode; a read failure
  // throws ConversionError.
  RegFileReader(InputFile& file, TextEncoding text);

  [[nodiscard]] RegFileMode Mode() const { return mode_; }

  // Reads the rest of the file and hands every section to `sink`; in ANSI
  // mode the text comes through the scanner (RegTextForm::Scanned). A read
  // failure throws ConversionError.
  void ReadSections(SectionSink& sink);

  // True once a UTF-16 character had to be written as "?".
  [[nodiscard]] bool LostCharacters() const { return decoder_.LostCharacters(); }

 private:
  void ReadAnsi(SectionSink& sink);
  void ReadUtf16(SectionSink& sink);
  // The next chunk into `chunk_`, after what the constructor read; false at
  // the end of the file.
  [[nodiscard]] bool NextChunk();

  // The chunk's ANSI text in the run's text: the chunk itself in the code
  // page, else converted, a last lead byte held back for the next chunk.
  [[nodiscard]] std::string_view AnsiChunkText(std::string_view bytes);

  InputFile& file_;
  TextEncoding text_;
  std::string converted_;  // the converted text of one ANSI chunk
  std::string held_;       // a lead byte that ended the chunk before
  std::string chunk_;
  std::size_t chunk_size_ = 0;   // bytes of `chunk_` in use
  std::size_t chunk_start_ = 0;  // where the text of the first chunk begins
  RegFileMode mode_ = RegFileMode::Ansi;
  Utf16Decoder decoder_;
};

}  // namespace kalvoren
