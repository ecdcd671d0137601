// Cutting text into lines as it arrives in pieces, as the registry editor
// cuts a REG file: a line ends at CR LF, a lone CR or a lone LF, none of
// which belongs to it; the text ends at its first NUL character, and text
// after the last line break forms a last line. Each line goes to the sink
// whole, with whether it lost a character to the code page, told from the
// offsets of those characters in each piece. The text is searched 32 bytes
// a step (see byte_search.h); a line within one piece goes on without a
// copy.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "regfile/reading/reg_entry.h"

namespace kalvoren {

class LineSink {
 public:
  virtual ~LineSink() = default;
  // `line` is valid only during the call.
  virtual void Line(std::string_view line, LineLoss loss) = 0;
};

class LineCutter {
 public:
  explicit LineCutter(LineSink& sink) : sink_(sink) {}
  LineCutter(const LineCutter&) = delete;
  LineCutter& operator=(const LineCutter&) = delete;

  // Hands every line that `piece` completes to the sink. `lost` holds the
  // offsets in `piece` of the characters lost to the code page, in rising
  // order; a line that holds one, in this piece or an earlier one, lost a
  // character. Once a NUL ended the text, further pieces are ignored.
  void Feed(std::string_view piece, std::span<const std::size_t> lost = {});
  // Hands over the unterminated last line, if any.
  void Finish();
  [[nodiscard]] bool Ended() const { return ended_; }
  // After Finish: whether the text ended inside a line that holds more than
  // blanks, with no line break or NUL after it, as a file cut short does.
  [[nodiscard]] bool EndedInLine() const { return ended_in_line_; }

 private:
  // The line from `line` to the line end at `stop` is complete, but may not
  // go straight to the sink: it is joined to what earlier pieces held of it,
  // or it lost a character.
  void SlowLine(const char* line, const char* stop);
  // The rest of the piece from `line` on begins a line that goes on.
  void LineGoesOn(const char* line, const char* end);
  // Whether the text before `stop` holds a lost character not yet passed,
  // passing every one of them.
  [[nodiscard]] LineLoss LostBefore(const char* stop);
  // Where the next line begins after the break `c` at `stop`: a CR's LF is
  // part of the break, and a CR that ends the piece leaves its LF, if any,
  // to the next piece.
  [[nodiscard]] const char* AfterBreak(const char* stop, unsigned char c, const char* end);

  LineSink& sink_;
  std::string partial_;  // the start of a line an earlier piece began
  // The lost characters of the piece being cut: the next not yet passed is
  // at lost_at_, the rest lie at the offsets from lost_next_ on. A line
  // that ends before fast_before_ goes straight to the sink: it holds no
  // lost character and no earlier piece began it.
  const char* fast_before_ = nullptr;
  const char* piece_end_ = nullptr;
  const char* lost_base_ = nullptr;
  const char* lost_at_ = nullptr;
  const std::size_t* lost_next_ = nullptr;
  const std::size_t* lost_end_ = nullptr;
  bool partial_lost_ = false;  // partial_ holds a lost character
  bool open_ = false;          // partial_ holds the start of the current line
  bool after_cr_ = false;      // the last piece ended with a CR: a leading LF is its pair
  bool ended_ = false;
  bool ended_in_line_ = false;
};

}  // namespace kalvoren
