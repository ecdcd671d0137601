// Cutting text into lines as it arrives in pieces. A line ends at CR LF, a
// lone CR or a lone LF, none of which belongs to it; the text ends at its
// first NUL character, and text after the last line break forms a last line.
// A sink takes whole lines, or the pieces of each line as they arrive, so
// that a long line need not be held whole; a sink of pieces may also be told,
// with each line that lies within one piece, where its double quotes,
// semicolons and dollar signs are, found by the same search that finds the
// line ends. A sink of whole lines may also be told, through LineLosses,
// which lines lost a character to the code page, from the offsets of those
// characters in each piece. The text is searched 32 bytes a step (see
// byte_search.h); a line within one piece goes on without a copy.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "regfile/lost_lines.h"

namespace kalvoren {

class LineSink {
 public:
  virtual ~LineSink() = default;
  // `line` is valid only during the call.
  virtual void Line(std::string_view line) = 0;
};

enum class PieceEnd { LineGoesOn, LineEnds };

class LinePieceSink {
 public:
  virtual ~LinePieceSink() = default;
  // More of the current line; `end` tells whether the line ends after it.
  // A line may come in any number of pieces, an empty line as one empty
  // piece that ends it. `piece` is valid only during the call.
  virtual void LinePiece(std::string_view piece, PieceEnd end) = 0;
};

// Takes a line that lies within one piece whole, with the marks found in
// it, and a line that does not in pieces.
class MarkedLineSink : public LinePieceSink {
 public:
  // A whole line; `marks` points at its double quotes, semicolons and dollar
  // signs, in order. Both are valid only during the call.
  virtual void MarkedLine(std::string_view line, std::span<const char* const> marks) = 0;
};

class LineCutter {
 public:
  explicit LineCutter(LineSink& sink) : lines_(&sink) {}
  // Tells `losses` about the lines that lost a character while `sink`
  // handles them (see LineLosses).
  LineCutter(LineSink& sink, LineLosses& losses) : lines_(&sink), losses_(&losses) {}
  explicit LineCutter(MarkedLineSink& sink) : marked_(&sink) {}
  LineCutter(const LineCutter&) = delete;
  LineCutter& operator=(const LineCutter&) = delete;

  // Hands every line that `piece` completes to the sink. Once a NUL ended the
  // text, further pieces are ignored.
  void Feed(std::string_view piece) { Feed(piece, {}); }
  // The same, where `lost` holds the offsets in `piece` of the characters
  // lost to the code page, in rising order; a line that holds one, in this
  // piece or an earlier one, lost a character. Only for a sink of whole
  // lines.
  void Feed(std::string_view piece, std::span<const std::size_t> lost);
  // Hands over the unterminated last line, if any.
  void Finish();
  [[nodiscard]] bool Ended() const { return ended_; }

 private:
  // Feed for a sink of whole lines, from `next` on; `floor` as for NextSpan.
  void CutLines(const char* floor, const char* next, const char* end);
  // The line from `line` to the line end at `stop` is complete, but may not
  // go straight to the sink: it is joined to what earlier pieces held of it,
  // or the losses are told about it.
  void SlowLine(const char* line, const char* stop);
  // The rest of the piece from `line` on begins a line that goes on.
  void LineGoesOn(const char* line, const char* end);
  // Hands a whole line to the sink of whole lines, telling the losses.
  void Hand(std::string_view line, LineLoss loss);
  // Whether the text before `stop` holds a lost character not yet passed,
  // passing every one of them.
  [[nodiscard]] LineLoss LostBefore(const char* stop);
  // Sets fast_before_ from the state after a line.
  void NoteFastLines();
  // Where the next line begins after the break `c` at `stop`: a CR's LF is
  // part of the break, and a CR that ends the piece leaves its LF, if any,
  // to the next piece.
  [[nodiscard]] const char* AfterBreak(const char* stop, unsigned char c, const char* end);

  void Piece(const char* begin, const char* end, PieceEnd piece_end);
  // Feed for a sink of marked lines, from `next` on; `floor` as for NextSpan.
  void CutMarked(const char* floor, const char* next, const char* end);

  LineSink* lines_ = nullptr;         // the sink of whole lines, if that is the sink
  LineLosses* losses_ = nullptr;      // told about the lines' losses, if any
  MarkedLineSink* marked_ = nullptr;  // the sink of marked lines, if that is the sink
  std::vector<const char*> marks_;    // the marks of the line being cut
  std::string partial_;  // for a sink of whole lines: the start of a line an earlier piece began
  // The lost characters of the piece being cut: the next not yet passed is
  // at lost_at_, the rest lie at the offsets from lost_next_ on.
  // A line that ends before fast_before_ goes straight to the sink: it
  // holds no lost character, no earlier piece began it, and the losses need
  // not be told about it. The start of the piece when every line must be.
  const char* fast_before_ = nullptr;
  const char* piece_end_ = nullptr;
  const char* lost_base_ = nullptr;
  const char* lost_at_ = nullptr;
  const std::size_t* lost_next_ = nullptr;
  const std::size_t* lost_end_ = nullptr;
  bool partial_lost_ = false;  // partial_ holds a lost character
  bool open_ = false;          // a piece of the current line went out, but not its end
  bool after_cr_ = false;      // the last piece ended with a CR: a leading LF is its pair
  bool ended_ = false;
};

}  // namespace kalvoren
