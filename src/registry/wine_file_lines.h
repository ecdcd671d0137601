// The lines of a Wine registry file, handed out one at a time: from text
// held in memory, or read from a file in chunks, so that memory follows the
// longest line held, never the file. A reader that only looks for some keys
// passes over the lines of every other key without holding them, however
// long they are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace kalvoren {

// Which lines Next hands out.
enum class WantedLines {
  All,       // every line, whole
  KeyLines,  // only lines that begin with "[": the others are passed over
  Short,     // every line, cut after its first kShortLine bytes
};

class WineFileLines {
 public:
  static constexpr std::size_t kShortLine = 256;

  virtual ~WineFileLines() = default;
  // The next wanted line without its line end (LF, or CR LF), valid until
  // the next call; false at the end of the file. Read failures are thrown
  // (InputError).
  [[nodiscard]] virtual bool Next(std::string_view& line, WantedLines wanted) = 0;
  // True when the file's last line had no line end, as a file that was cut
  // short ends.
  [[nodiscard]] bool EndedWithoutLineEnd() const { return cut_; }

 protected:
  bool cut_ = false;
};

// The lines of `text`.
class TextLines final : public WineFileLines {
 public:
  explicit TextLines(std::string_view text) : rest_(text) {}
  bool Next(std::string_view& line, WantedLines wanted) override;

 private:
  std::string_view rest_;
};

// The lines of `file`, read in chunks.
class InputFileLines final : public WineFileLines {
 public:
  explicit InputFileLines(InputFile& file);
  bool Next(std::string_view& line, WantedLines wanted) override;

 private:
  // The next chunk; false at the end of the file.
  bool Fill();
  // Passes over the rest of the line that begins at the cursor.
  void SkipLine();

  InputFile& file_;
  std::string chunk_;
  std::size_t at_ = 0;   // the cursor in the chunk
  std::size_t end_ = 0;  // the bytes of the chunk in use
  std::string line_;     // a line that spans chunks
};

}  // namespace kalvoren
