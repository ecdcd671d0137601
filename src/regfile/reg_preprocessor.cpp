#include "regfile/reg_preprocessor.h"

#include <array>

namespace kalvoren {
namespace {

inline bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

// For each state, the characters at which the scanner must stop; every other
// character is copied in runs.
struct StopTable {
  std::array<bool, 256> stops{};
  constexpr explicit StopTable(std::string_view characters) {
    for (char c : characters) stops[static_cast<unsigned char>(c)] = true;
  }
  bool operator()(char c) const { return stops[static_cast<unsigned char>(c)]; }
};

constexpr StopTable kNormalStops{";\"$"};
constexpr StopTable kQuotedStops{"\"\\$"};
constexpr StopTable kCommentStops{"$"};

// The end of the run of characters from `next` that `stops` lets through.
inline const char* RunEnd(const char* next, const char* end, const StopTable& stops) {
  // Four characters a step while no stop is among them: most lines hold none.
  while (end - next >= 4 && !(stops(next[0]) | stops(next[1]) | stops(next[2]) | stops(next[3]))) {
    next += 4;
  }
  while (next != end && !stops(*next)) ++next;
  return next;
}

}  // namespace

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsKeyLineText(std::string_view line) {
  const std::string_view trimmed = TrimBlanks(line);
  return trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']';
}

void RegPreprocessor::LinePiece(std::string_view piece, PieceEnd end) {
  if (!in_line_ && end == PieceEnd::LineEnds) {
    // A whole line in one piece, as nearly every line arrives: nothing needs
    // holding, the line itself shows whether it is a key line.
    if (break_pending_) LineBreak(false);
    break_pending_ = true;
    const bool may_be_key = at_line_start_ && state_ == State::Normal;
    at_line_start_ = false;
    if (may_be_key && IsKeyLineText(piece)) {
      // A key line: quotes, semicolons and dollar signs in it are part of
      // the key's name. It cannot end in a backslash, so it never continues.
      out_.assign(piece);
      kind_ = LineKind::KeyLine;
      previous_ = piece.back();
      return;
    }
    Scan(piece);
    return;
  }
  if (!in_line_) {
    in_line_ = true;
    if (break_pending_) LineBreak(false);
    break_pending_ = true;
    // Only a line that begins an output line outside quotes can be a key
    // line; out_ is empty then, and holds the line while that is open.
    holding_ = at_line_start_ && state_ == State::Normal;
    bracket_held_ = false;
    at_line_start_ = false;
  }
  if (end == PieceEnd::LineEnds) in_line_ = false;
  if (holding_) {
    HoldKeyCandidate(piece, end);
  } else {
    Scan(piece);
  }
}

void RegPreprocessor::HoldKeyCandidate(std::string_view piece, PieceEnd end) {
  if (!bracket_held_) {
    // Only blanks came so far: this piece shows whether a "[" follows them.
    std::size_t first = 0;
    while (first < piece.size() && IsBlank(piece[first])) ++first;
    if (first < piece.size() && piece[first] != '[') {
      NotKeyLine(piece);
      return;
    }
    bracket_held_ = first < piece.size();
  }
  out_ += piece;
  if (end == PieceEnd::LineGoesOn) return;
  holding_ = false;
  if (IsKeyLineText(out_)) {
    // A key line: quotes, semicolons and dollar signs in it are part of the
    // key's name. It cannot end in a backslash, so it never continues.
    kind_ = LineKind::KeyLine;
    previous_ = out_.back();
    return;
  }
  NotKeyLine({});
}

// What was held, and then `rest`, is scanned like any text.
void RegPreprocessor::NotKeyLine(std::string_view rest) {
  holding_ = false;
  held_.swap(out_);
  out_.clear();
  Scan(held_);
  held_.clear();
  Scan(rest);
}

void RegPreprocessor::Scan(std::string_view text) {
  const char* next = text.data();
  const char* const end = next + text.size();
  while (next != end) {
    if (skip_next_) {
      // The character after a backslash in quotes: copied without being read,
      // but a dollar sign is still doubled so that it never reaches the
      // script as a variable.
      skip_next_ = false;
      out_ += *next == '$' ? std::string_view("$$") : std::string_view(next, 1);
      ++next;
      continue;
    }
    const StopTable& stops = state_ == State::Normal   ? kNormalStops
                             : state_ == State::Quoted ? kQuotedStops
                                                       : kCommentStops;
    const char* stop = RunEnd(next, end, stops);
    if (stop != next) {
      out_.append(next, stop);
      if (state_ != State::Comment) previous_ = stop[-1];
    }
    if (stop == end) return;
    const char c = *stop;
    next = stop + 1;
    if (c == '$') {
      out_ += "$$";
      if (state_ != State::Comment) previous_ = c;
      continue;
    }
    out_ += c;
    if (state_ == State::Normal) {
      state_ = c == ';' ? State::Comment : State::Quoted;
      previous_ = c;
    } else if (c == '"') {
      state_ = State::Normal;
      previous_ = c;
    } else {
      skip_next_ = true;  // a backslash in quotes; the previous character stays
    }
  }
}

// The CR LF that follows each line of the file. The CR of the last one is
// read (it may still cut a continuation) but its LF is not, and the break
// itself never reaches the output.
void RegPreprocessor::LineBreak(bool last) {
  bool cut = false;
  bool cr_read = true;
  if (skip_next_) {
    skip_next_ = false;  // an escaped CR is not read
    cr_read = false;
  } else if (state_ == State::Normal && previous_ == '\\') {
    out_.pop_back();  // the backslash before the break
    cut = true;
  } else if (state_ != State::Comment) {
    previous_ = '\r';
  }
  if (last) return;

  if (cut) {
    previous_ = '\n';  // the next line continues this output line
    return;
  }
  switch (state_) {
    case State::Normal:
      previous_ = '\n';
      Emit();
      return;
    case State::Comment:
      state_ = State::Normal;
      Emit();
      return;
    case State::Quoted:
      previous_ = '\n';
      if (cr_read) {
        out_ += "$\\n";
      } else {
        Emit();
      }
      return;
  }
}

void RegPreprocessor::Emit() {
  sink_.ScannedLine(out_, kind_);
  out_.clear();
  kind_ = LineKind::Text;
  at_line_start_ = true;
}

void RegPreprocessor::Finish() {
  if (break_pending_) LineBreak(true);
  break_pending_ = false;
  if (!out_.empty()) Emit();
}

}  // namespace kalvoren
