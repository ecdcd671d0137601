// Cutting text into lines as it arrives in pieces. A line ends at CR LF, a
// lone CR or a lone LF, none of which belongs to it; the text ends at its
// first NUL character, and text after the last line break forms a last line.
// A sink takes whole lines, or the pieces of each line as they arrive, so
// that a long line need not be held whole; a sink of pieces may also be told,
// with each line that lies within one piece, where its double quotes,
// semicolons and dollar signs are, found by the same search that finds the
// line ends. The text is searched 32 bytes a step (see byte_search.h); a
// line within one piece goes on without a copy.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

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
  explicit LineCutter(LineSink& sink) : whole_(sink), pieces_(whole_), lines_(&sink) {}
  explicit LineCutter(MarkedLineSink& sink) : whole_(), pieces_(sink), marked_(&sink) {}
  LineCutter(const LineCutter&) = delete;
  LineCutter& operator=(const LineCutter&) = delete;

  // Hands every line that `piece` completes to the sink. Once a NUL ended the
  // text, further pieces are ignored.
  void Feed(std::string_view piece);
  // Hands over the unterminated last line, if any.
  void Finish();
  [[nodiscard]] bool Ended() const { return ended_; }

 private:
  // Joins the pieces of each line for a sink of whole lines; a line that
  // lies within one piece goes on without a copy.
  class WholeLines final : public LinePieceSink {
   public:
    WholeLines() = default;
    explicit WholeLines(LineSink& sink) : sink_(&sink) {}
    void LinePiece(std::string_view piece, PieceEnd end) override;

   private:
    LineSink* sink_ = nullptr;
    std::string partial_;  // the start of a line that an earlier piece began
  };

  void Piece(const char* begin, const char* end, PieceEnd piece_end);
  // Feed for a sink of marked lines, from `next` on; `floor` as for NextSpan.
  void CutMarked(const char* floor, const char* next, const char* end);

  WholeLines whole_;
  LinePieceSink& pieces_;
  LineSink* lines_ = nullptr;         // the sink of whole lines, if that is the sink
  MarkedLineSink* marked_ = nullptr;  // the sink of marked lines, if that is the sink
  std::vector<const char*> marks_;    // the marks of the line being cut
  bool open_ = false;                 // a piece of the current line went out, but not its end
  bool after_cr_ = false;             // the last piece ended with a CR: a leading LF is its pair
  bool ended_ = false;
};

}  // namespace kalvoren
