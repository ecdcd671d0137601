// Reading a REG file once, front to back in chunks, and handing its keys and
// values to a sink as each completes: memory follows the longest line, not
// the file. The first bytes choose the mode: FF FE is UTF-16 (little-endian)
// and EF BB BF is UTF-8, both decoded to the run's text; anything else is
// ANSI text, converted to the run's text when that is UTF-8. Whatever the
// mode, the text is then cut into lines and read by one reader
// (RegLineReader). The header line tells how the text of typed ("hex(n):")
// data is encoded.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/utf8_decoder.h"
#include "regfile/reading/reg_entry.h"
#include "regfile/reading/skipped_lines.h"
#include "regfile/reading/utf16_decoder.h"
#include "script/typed_data.h"

namespace kalvoren {
class LineCutter;
}

namespace kalvoren {

enum class RegFileMode { Ansi, Utf16, Utf8 };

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
  RegFileReader(InputFile& file, TextEncoding text);
  // Reads a piece of a file in `mode` that begins after its byte order mark
  // (see piece_conversion.h): no mode is chosen and no mark is passed over.
  RegFileReader(InputFile& file, TextEncoding text, RegFileMode mode);
  // The same for a piece held in memory, read where it lies, the code
  // page's forms of UTF-16 units looked up in `forms` (see Utf16Decoder);
  // `bytes` and `forms` must outlive the reader.
  RegFileReader(std::string_view bytes, TextEncoding text, RegFileMode mode, AnsiUnitForms& forms);

  [[nodiscard]] RegFileMode Mode() const { return mode_; }

  // Reads enough of the file's start for its header line and tells how the
  // file encodes typed text. Called before ReadSections; a read failure
  // throws ConversionError.
  [[nodiscard]] DataText ReadHeader();

  // Reads the rest of the file and hands every key and value to `sink`. A
  // read failure throws ConversionError.
  void ReadEntries(RegEntrySink& sink);

  // True once a UTF-16 or UTF-8 character had to be written as "?".
  [[nodiscard]] bool LostCharacters() const { return decoder_.LostCharacters(); }
  // The lines of keys that were skipped.
  [[nodiscard]] const SkippedLines& Skipped() const { return skipped_; }
  // After ReadEntries: whether the text ended inside a line, with no line
  // break after it, as a file cut short does.
  [[nodiscard]] bool EndedInLine() const { return ended_in_line_; }
  // After ReadEntries: whether a UTF-16 file had an odd number of bytes.
  [[nodiscard]] bool OddByteCount() const { return decoder_.DroppedOddByte(); }
  // After ReadEntries: whether a NUL character ended the text.
  [[nodiscard]] bool EndedAtNul() const { return ended_at_nul_; }

  // After ReadHeader, instead of ReadEntries: the bytes read so far, after
  // the byte order mark; the rest of the file is still to be read.
  [[nodiscard]] std::string_view BytesRead() const {
    return std::string_view(data_ + chunk_start_, chunk_size_ - chunk_start_);
  }
  // Where in the file BytesRead() begins: after the byte order mark.
  [[nodiscard]] std::size_t BytesReadOffset() const { return chunk_start_; }

 private:
  // The text of the whole file, in the run's text, to `lines`.
  void FeedAnsi(LineCutter& lines);
  void FeedDecoded(LineCutter& lines);
  // The code-page text of the next bytes into `text`.
  void Decode(std::string_view bytes, std::string& text);
  // The next chunk into `chunk_`, after what the constructor read; false at
  // the end of the file.
  [[nodiscard]] bool NextChunk();

  // The chunk's ANSI text in the run's text: the chunk itself in the code
  // page, else converted, a last lead byte held back for the next chunk.
  [[nodiscard]] std::string_view AnsiChunkText(std::string_view bytes);

  InputFile* file_;  // null for a piece held in memory
  TextEncoding text_;
  std::string converted_;  // the converted text of one ANSI chunk
  std::string held_;       // a lead byte that ended the chunk before
  std::string chunk_;
  const char* data_ = nullptr;   // the chunk's bytes: chunk_'s, or the piece's
  std::size_t chunk_size_ = 0;   // bytes of the chunk in use
  std::size_t chunk_start_ = 0;  // where the text of the first chunk begins
  RegFileMode mode_ = RegFileMode::Ansi;
  Utf16Decoder decoder_;  // UTF-8 reaches it as UTF-16 units
  Utf8Decoder utf8_;
  std::u16string units_;  // UTF-8 mode: the units of one chunk
  SkippedLines skipped_;
  bool ended_in_line_ = false;
  bool ended_at_nul_ = false;
};

}  // namespace kalvoren
