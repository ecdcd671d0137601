// Cutting text into lines as it arrives in pieces. A line ends at CR LF, a
// lone CR or a lone LF, none of which belongs to it; the text ends at its
// first NUL character, and text after the last line break forms a last line.
#pragma once

#include <string>
#include <string_view>

namespace kalvoren {

class LineSink {
 public:
  virtual ~LineSink() = default;
  // `line` is valid only during the call.
  virtual void Line(std::string_view line) = 0;
};

class LineCutter {
 public:
  explicit LineCutter(LineSink& sink) : sink_(sink) {}

  // Hands every line that `piece` completes to the sink. Once a NUL ended the
  // text, further pieces are ignored.
  void Feed(std::string_view piece);
  // Hands over the unterminated last line, if any.
  void Finish();
  [[nodiscard]] bool Ended() const { return ended_; }

 private:
  void Emit(const char* begin, const char* end);

  LineSink& sink_;
  std::string partial_;    // the start of a line that an earlier piece began
  bool after_cr_ = false;  // the last piece ended with a CR: a leading LF is its pair
  bool ended_ = false;
};

}  // namespace kalvoren
