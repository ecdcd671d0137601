#include "regfile/reg_preprocessor.h"

#include <bit>
#include <cstdint>

#include "regfile/byte_search.h"

namespace kalvoren {
namespace {

inline bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

// The characters that may change the state or the output: a semicolon
// outside quotes, a quote outside comments, a dollar sign anywhere. A
// backslash in quotes is no stop: whether a quote is hidden is told by the
// backslashes right before it (see OddBackslashesBefore).
constexpr auto IsStop = [](unsigned char c) { return (c == ';') + (c == '"') + (c == '$'); };

// Whether an odd number of backslashes stands right before `at`, counting
// no further back than `from`. In quotes each backslash hides the character
// after it, so such a run ends with a backslash that hides what is at `at`,
// when every character from `from` on was read without being hidden.
inline bool OddBackslashesBefore(const char* from, const char* at) {
  const char* run = at;
  while (run != from && run[-1] == '\\') --run;
  return ((at - run) & 1) != 0;
}

// The first character of `line`, other than a blank, is "[": only then may
// the line be a key line.
inline bool MayBeKeyLine(std::string_view line) {
  for (char c : line) {
    if (!IsBlank(c)) return c == '[';
  }
  return false;
}

}  // namespace

bool IsKeyLineText(std::string_view line) {
  const std::string_view trimmed = TrimBlanks(line);
  return trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']';
}

// A ";" or a quote outside quotes opens a comment or a quoted stretch; in
// quotes, a quote that no odd run of backslashes hides closes it. A dollar
// sign is doubled in every state, even when a backslash in quotes hides it,
// so that it never reaches the script as a variable.
inline bool RegPreprocessor::StepOverStop(State& state, const char* unread, const char* stop) {
  if (*stop == '$') return false;
  if (state == State::Normal) {
    state = *stop == ';' ? State::Comment : State::Quoted;
  } else if (state == State::Quoted && *stop == '"' && !OddBackslashesBefore(unread, stop)) {
    state = State::Normal;
  }
  return true;
}

// The same walk over the stops the line cutter found in a whole line.
// Nothing is left over from an earlier piece: a backslash that hides the
// first character (skip_next_) is settled by the line break before.
inline const char* RegPreprocessor::WalkStops(const char* begin, std::span<const char* const> stops,
                                              const char* end) {
  State state = state_;
  for (const char* const stop : stops) {
    if (!StepOverStop(state, begin, stop)) {
      state_ = state;
      return stop;
    }
  }
  state_ = state;
  if (state == State::Quoted) skip_next_ = OddBackslashesBefore(begin, end);
  return end;
}

void RegPreprocessor::LinePiece(std::string_view line, PieceEnd piece_end) {
  if (in_line_ || piece_end == PieceEnd::LineGoesOn) {
    PartOfLine(line, piece_end);
    return;
  }
  WholeLine(line, [this](const char* begin, const char* end) { return Walk(begin, begin, end); });
}

// The short path for the common lines, met outside quotes with no break
// pending: an empty line, a key line, and a line with no dollar sign, no
// comment and no quote after a backslash in quotes, that ends outside
// quotes. Such a line does at once what its break would do, as WholeLine
// does: it begins or goes on with an output line when it ends in a
// backslash, and else ends it, going to the sink as the very view it came
// in when it also began it. Only the stops are read, which are few. Any
// other line goes to UncommonMarkedLine, and the line after an empty one
// to AfterBlankLine; those, ContinuedLine and EndJoinedLine are kept out
// of line, so that this path saves no registers and ends in a tail call.
void RegPreprocessor::MarkedLine(std::string_view line, std::span<const char* const> stops) {
  if (pending_ != PendingBreak::None || state_ != State::Normal) {
    if (pending_ == PendingBreak::BlankLine) {
      AfterBlankLine(line, stops);
    } else {
      UncommonMarkedLine(line, stops);
    }
    return;
  }
  if (line.empty()) {
    pending_ = at_line_start_ ? PendingBreak::BlankLine : PendingBreak::Break;
    at_line_start_ = false;
    return;
  }
  if (at_line_start_) {
    if (line.front() == '[' && line.back() == ']') {
      // A key line ends its output line; at_line_start_ stays set.
      previous_ = '\n';
      sink_.ScannedLine(line, LineKind::KeyLine);
      return;
    }
    if (line.front() == '[' || IsBlank(line.front())) {
      UncommonMarkedLine(line, stops);  // blanks around a key line, or none
      return;
    }
  }
  // The stops must be quotes in pairs, each pair a quoted stretch whose
  // closing quote has no backslash before it that might hide it.
  if (stops.size() % 2 != 0) {
    UncommonMarkedLine(line, stops);
    return;
  }
  for (std::size_t at = 0; at != stops.size(); at += 2) {
    const char* const open = stops[at];
    const char* const close = stops[at + 1];
    if (((*open ^ '"') | (*close ^ '"') | (close[-1] ^ '\\' ? 0 : 1)) != 0) {
      UncommonMarkedLine(line, stops);
      return;
    }
  }
  previous_ = '\n';
  if (line.back() == '\\') {
    // The backslash and the break are cut: the next line goes on with it.
    at_line_start_ = false;
    ContinuedLine(line);
    return;
  }
  at_line_start_ = true;
  if (!out_.empty()) {
    EndJoinedLine(line);
    return;
  }
  sink_.ScannedLine(line, LineKind::Text);
}

// A line joined from many continuation lines grows by doubling, and each
// doubling holds the old text and its copy at once. Growing to powers of
// two makes the last doubling of a long line come at most at half of it,
// whatever the length of its first piece, so that the copy never outgrows
// the line itself.
void RegPreprocessor::AppendJoined(std::string_view text) {
  const std::size_t size = out_.size() + text.size();
  if (size > out_.capacity()) out_.reserve(std::bit_ceil(size));
  out_ += text;
}

[[gnu::noinline]] void RegPreprocessor::ContinuedLine(std::string_view line) {
  AppendJoined(line.substr(0, line.size() - 1));
}

// The last line of an output line that earlier lines began.
[[gnu::noinline]] void RegPreprocessor::EndJoinedLine(std::string_view line) {
  AppendJoined(line);
  sink_.ScannedLine(out_, LineKind::Text);
  out_.clear();
}

// The break of an empty line that began an output line outside quotes:
// nothing is held, so it hands on an empty line. The line after it then
// meets no pending break, in the normal state.
[[gnu::noinline]] void RegPreprocessor::AfterBlankLine(std::string_view line,
                                                       std::span<const char* const> stops) {
  pending_ = PendingBreak::None;
  previous_ = '\n';
  at_line_start_ = true;
  sink_.ScannedLine(out_, LineKind::Text);
  RegPreprocessor::MarkedLine(line, stops);
}

[[gnu::noinline]] void RegPreprocessor::UncommonMarkedLine(std::string_view line,
                                                           std::span<const char* const> stops) {
  WholeLine(line, [this, stops](const char* begin, const char* end) {
    return WalkStops(begin, stops, end);
  });
}

// A whole line in one piece, as nearly every line arrives: nothing needs
// holding, the line itself shows whether it is a key line. When a line
// without a dollar sign ends outside quotes, what its break does is the
// same whether another line follows or not, so it is done at once: a
// backslash at its end outside comments is cut and the next line continues
// the output line, or else the output line ends. A line that both begins and
// ends an output line, as most do, goes to the sink as the very view it
// came in. Only an empty line and a line that ends in quotes leave their
// break pending until the next line shows that it was not the last.
template <typename WalkLine>
void RegPreprocessor::WholeLine(std::string_view line, WalkLine walk) {
  if (pending_ != PendingBreak::None) {
    LineBreak(false);
    pending_ = PendingBreak::None;
  }
  const bool may_be_key = at_line_start_ && state_ == State::Normal;
  at_line_start_ = false;
  if (may_be_key && MayBeKeyLine(line) && IsKeyLineText(line)) {
    // A key line: quotes, semicolons and dollar signs in it are part of the
    // key's name. It cannot end in a backslash, so it never continues.
    sink_.ScannedLine(line, LineKind::KeyLine);
    EndOutputLine();
    return;
  }
  if (line.empty()) {
    // Its break alone may end an output line.
    pending_ = may_be_key ? PendingBreak::BlankLine : PendingBreak::Break;
    return;
  }
  const char* const begin = line.data();
  const char* const end = begin + line.size();
  const char* const stop = walk(begin, end);
  if (stop == end) {
    if (state_ == State::Comment || (state_ == State::Normal && line.back() != '\\')) {
      state_ = State::Normal;  // a comment ends with its line
      if (out_.empty()) {
        sink_.ScannedLine(line, LineKind::Text);
      } else {
        out_ += line;
        sink_.ScannedLine(out_, LineKind::Text);
        out_.clear();
      }
      EndOutputLine();
      return;
    }
    if (state_ == State::Normal) {
      out_.append(begin, line.size() - 1);  // the backslash before the break
      previous_ = '\n';
      return;
    }
  }
  // The line joins the output line being built; only a dollar sign, found
  // at `stop`, makes it differ from the text as it came.
  pending_ = PendingBreak::Break;
  out_.append(begin, static_cast<std::size_t>(stop - begin));
  if (stop != end) {
    out_ += "$$";
    Scan(std::string_view(stop + 1, static_cast<std::size_t>(end - stop - 1)));
  }
  previous_ = line.back();
}

void RegPreprocessor::EndOutputLine() {
  previous_ = '\n';
  at_line_start_ = true;
}

// A piece of a line that came, or comes, in several.
void RegPreprocessor::PartOfLine(std::string_view piece, PieceEnd end) {
  if (!in_line_) {
    in_line_ = true;
    if (pending_ != PendingBreak::None) LineBreak(false);
    pending_ = PendingBreak::Break;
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

// Reads from `next` in the current state up to the first dollar sign or
// `end`, and returns where it stopped; the state is the one in force there.
// Nothing is copied: between dollar signs the output is the text itself.
// The text from `floor` on, which was read already, may be read again.
//
// The text is read 16 bytes a block; within a block only the bytes that may
// change the state (quotes, semicolons, dollar signs) are looked at, each
// as the state then in force takes it.
const char* RegPreprocessor::Walk(const char* floor, const char* next, const char* const end) {
  if (next == end) return end;
  if (skip_next_) {
    // The character after a backslash at the end of the last piece.
    skip_next_ = false;
    if (*next == '$') return next;
    ++next;
  }
  // Backslashes that may hide a quote are counted back to here at most.
  const char* const unread = next;
  State state = state_;
  while (next != end) {
    const MatchSpan span = NextSpan(floor, next, end, IsStop);
    for (std::uint32_t mask = span.mask; mask != 0; mask &= mask - 1) {
      const char* const stop = span.at + std::countr_zero(mask);
      if (!StepOverStop(state, unread, stop)) {
        state_ = state;
        return stop;
      }
    }
    next = span.end;
  }
  state_ = state;
  // A backslash that ends text in quotes hides what comes next.
  if (state == State::Quoted) skip_next_ = OddBackslashesBefore(unread, end);
  return end;
}

void RegPreprocessor::Scan(std::string_view text) {
  const char* next = text.data();
  const char* const end = next + text.size();
  for (;;) {
    const char* const stop = Walk(text.data(), next, end);
    out_.append(next, static_cast<std::size_t>(stop - next));
    if (stop == end) break;
    out_ += "$$";
    next = stop + 1;
  }
  if (!text.empty()) previous_ = text.back();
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
  }
  if (last) return;

  previous_ = '\n';
  if (cut) return;  // the next line continues this output line
  switch (state_) {
    case State::Normal: Emit(); return;
    case State::Comment:
      state_ = State::Normal;
      Emit();
      return;
    case State::Quoted:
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
  if (pending_ != PendingBreak::None) LineBreak(true);
  pending_ = PendingBreak::None;
  if (!out_.empty()) Emit();
}

}  // namespace kalvoren
