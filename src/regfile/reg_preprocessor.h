// The scanner that prepares the lines of an ANSI REG file for conversion.
// It takes the file's lines one by one and gives back the lines the section
// builder reads:
//  - a line that ends in a backslash outside quotes and comments continues
//    on the next line (backslash and line break removed);
//  - inside a quoted stretch a line break becomes the NSIS escape "$\n";
//  - every dollar sign becomes "$$", in quotes, outside them and in comments;
//  - a key line (met outside quotes, trimmed "[...]") is passed on unchanged
//    and marked, and only marked lines open sections.
// A ";" outside quotes starts a comment up to the line's end; a backslash in
// quotes hides the character after it; a double quote opens a quoted stretch
// that may run across lines. The break after the file's last line is dropped.
// Each line is read in blocks of up to 32 bytes, in which only the quotes,
// semicolons and dollar signs are looked at. A line that arrives whole and
// comes out unchanged (most lines do) is handed on as the very text that
// came, without a copy, and most output lines go to the sink while the line
// that ends them is read, not when the next line comes.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "regfile/line_cutter.h"

namespace kalvoren {

enum class LineKind { KeyLine, Text };

class ScannedLineSink {
 public:
  virtual ~ScannedLineSink() = default;
  // `line` is valid only during the call.
  virtual void ScannedLine(std::string_view line, LineKind kind) = 0;
};

// A line that lies within one piece of the text arrives whole, with the
// positions of its stops that the line cutter found (MarkedLineSink); any
// other line arrives in pieces, so that a long line is held once, as the
// output line being built, and not also whole as the file had it. Only a
// line that may be a key line, one whose first character other than a blank
// is "[", is held as it came until its end.
class RegPreprocessor : public MarkedLineSink {
 public:
  explicit RegPreprocessor(ScannedLineSink& sink) : sink_(sink) {}

  // More of the current line of the file, without its line break.
  void LinePiece(std::string_view piece, PieceEnd end) override;
  // One whole line of the file, without its line break, and its quotes,
  // semicolons and dollar signs.
  void MarkedLine(std::string_view line, std::span<const char* const> stops) override;
  // Ends the text: the last line break is dropped and the last line handed on.
  void Finish();

 private:
  enum class State { Normal, Quoted, Comment };
  // The break after the last line, handled once the next line shows that
  // it was not the file's last: Break for most, BlankLine after an empty
  // line that began an output line outside quotes, whose break hands on
  // an empty line and nothing else.
  enum class PendingBreak { None, Break, BlankLine };

  // The start of a line that began an output line in the normal state,
  // held in out_ while it may still be a key line.
  void PartOfLine(std::string_view piece, PieceEnd end);
  // What follows handing on an output line at a break.
  void EndOutputLine();
  void HoldKeyCandidate(std::string_view piece, PieceEnd end);
  void NotKeyLine(std::string_view rest);
  // MarkedLine for every line the short path there does not take.
  void UncommonMarkedLine(std::string_view line, std::span<const char* const> stops);
  // MarkedLine for a line after an empty line that BlankLine stands for.
  void AfterBlankLine(std::string_view line, std::span<const char* const> stops);
  // Appends `line` but its last character, a backslash, to out_.
  void ContinuedLine(std::string_view line);
  // Hands on out_ and then `line` as the end of one output line.
  void EndJoinedLine(std::string_view line);
  // A whole line, its stops found by `walk`, which is called as Walk is on
  // the line's text.
  template <typename WalkLine>
  void WholeLine(std::string_view line, WalkLine walk);
  const char* Walk(const char* floor, const char* next, const char* end);
  // Walk for a whole line, reading only its stops.
  const char* WalkStops(const char* begin, std::span<const char* const> stops, const char* end);
  // Reads the stop character at `stop` in `state`; backslashes are counted
  // back to `unread` at most. False at a dollar sign, which the caller
  // doubles.
  [[nodiscard]] static bool StepOverStop(State& state, const char* unread, const char* stop);
  // Appends `text` to the output line being joined.
  void AppendJoined(std::string_view text);
  // Appends `text` to out_ as read in the current state.
  void Scan(std::string_view text);
  void LineBreak(bool last);
  void Emit();

  ScannedLineSink& sink_;
  std::string out_;  // the output line being built
  State state_ = State::Normal;
  // The last character of the file's current line so far, or none when it
  // has none yet: only whether it is a backslash ever matters.
  char previous_ = '\0';
  bool skip_next_ = false;  // a backslash in quotes hides the next character
  PendingBreak pending_ = PendingBreak::None;
  bool at_line_start_ = true;  // the next line begins an output line
  bool in_line_ = false;       // a piece of the current line came, but not its end
  bool holding_ = false;       // out_ holds the start of a possible key line as it came
  bool bracket_held_ = false;  // what is held has a "[" after its blanks
  std::string held_;           // that start, when it proves not to be a key line
  LineKind kind_ = LineKind::Text;
};

// True when `line`, trimmed of blanks (codes 0 to 32), begins with "[" and
// ends with "]".
[[nodiscard]] bool IsKeyLineText(std::string_view line);

// `text` without the blanks (codes 0 to 32) at its start and end. Inline,
// since the section builder trims every line and most have no blanks.
[[nodiscard]] inline std::string_view TrimBlanks(std::string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first != last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  while (last != first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
  return text.substr(first, last - first);
}

}  // namespace kalvoren
