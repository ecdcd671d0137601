// The line builder every command form writes with (script_lines.h, the
// System plug-in forms): it places a command, a root, a quoted key and
// further parts into the script stream's buffer, makes a backslash after a
// literal dollar safe with the "$0" frame, and wraps a line longer than
// makensis reads. Only the form files include it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "script/line_wrap.h"
#include "script/script_lines.h"
#include "script/text_stream.h"

namespace kalvoren::lines {

// Whether text holds "$$", which starts every backslash that
// LineBuilder::PlaceStranded moves (the builder then looks again, exactly).
// Most lines hold no dollar at all, which the library's search tells
// fastest; a dollar found leads to the next.
inline bool HoldsDollarPair(const char* text, std::size_t size) {
  const char* const end = text + size;
  const char* dollar = static_cast<const char*>(std::memchr(text, '$', size));
  while (dollar != nullptr && end - dollar >= 2) {
    if (dollar[1] == '$') return true;
    dollar = static_cast<const char*>(
        std::memchr(dollar + 2, '$', static_cast<std::size_t>(end - (dollar + 2))));
  }
  return false;
}

// Each byte as two lower-case digits, in a plain loop without a table that
// the compiler can widen.
inline void HexDigitsOf(const unsigned char* bytes, std::size_t size, char* out) {
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned high = bytes[i] >> 4;
    const unsigned low = bytes[i] & 0xFu;
    out[2 * i] = static_cast<char>(high + (high < 10 ? '0' : 'a' - 10));
    out[2 * i + 1] = static_cast<char>(low + (low < 10 ? '0' : 'a' - 10));
  }
}

// The parts of a line besides characters and views: a text the line
// encloses in quotes, a token that may arrive with its quotes (placed as a
// quoted text if it does, as it is if not), and a number in lower-case hex
// digits after " 0x". A value name (QName, Name) is a part too, with the
// blank before it.
struct Quoted {
  std::string_view text;
};
struct MaybeQuoted {
  std::string_view token;
};
struct HexNumber {
  // The eight nibbles are spread to one byte each, turned into digits all
  // at once, and written most significant first; the digits start at the
  // first that is not a leading zero.
  explicit HexNumber(std::uint32_t number) {
    std::uint64_t nibbles = number;
    nibbles = (nibbles | (nibbles << 16)) & 0x0000FFFF0000FFFFULL;
    nibbles = (nibbles | (nibbles << 8)) & 0x00FF00FF00FF00FFULL;
    nibbles = (nibbles | (nibbles << 4)) & 0x0F0F0F0F0F0F0F0FULL;  // least significant first
    const std::uint64_t letters = ((nibbles + 0x0606060606060606ULL) >> 4) & 0x0101010101010101ULL;
    const std::uint64_t text = nibbles + 0x3030303030303030ULL + letters * ('a' - '9' - 1);
    for (std::size_t i = 0; i < 8; ++i) digits[10 - i] = static_cast<char>(text >> (8 * i));
    const std::size_t count =
        number == 0 ? 1 : (static_cast<std::size_t>(std::bit_width(number)) + 3) / 4;
    first = 8 - count;
    digits[first] = ' ';
    digits[first + 1] = '0';
    digits[first + 2] = 'x';
  }
  // " 0x" and the digits.
  [[nodiscard]] std::string_view Text() const { return {digits + first, 11 - first}; }

  char digits[11];
  std::size_t first;
};

inline bool IsQuoted(std::string_view token) {
  return token.size() >= 2 && token.front() == '"' && token.back() == '"';
}

// Every form is assembled in the script stream's own buffer, after what the
// stream holds, and delivered there: a line's bytes are copied once, and its
// fixed parts take one resize of the buffer. No part holds a line feed
// (see script_lines.h); text the builder makes itself (the command, hex
// digits) holds no dollar either, and the rest is looked at once, when the
// line ends, for "$$". A line that needs more than a line end (a
// scratch-variable frame, a wrap) is taken back out of the buffer and
// written part by part.
class LineBuilder {
  // The stream's buffer, after the view frame's lines that the root needs
  // first, if any.
  static std::string& LineSpaceInView(ScriptStream& out, std::string_view root) {
    EnterViewOf(out, root);
    return out.LineSpace();
  }

 public:
  // Puts the command, the root, the quoted key and then `parts`.
  template <typename... Parts>
  LineBuilder(ScriptStream& out, std::string_view command, std::string_view root,
              std::string_view key, const Parts&... parts)
      : out_(out), line_(LineSpaceInView(out, root)), start_(line_.size()) {
    Put(command, ' ', root, ' ', Quoted{key}, parts...);
    checked_ = start_ + command.size();
  }
  // A line that names no root (a register set by StrCpy): it leaves the
  // view frame as it is. Puts the command, `first`, the quoted `text` and
  // then `parts`.
  struct NoRoot {};
  template <typename... Parts>
  LineBuilder(NoRoot, ScriptStream& out, std::string_view command, std::string_view first,
              std::string_view text, const Parts&... parts)
      : out_(out), line_(out.LineSpace()), start_(line_.size()) {
    Put(command, ' ', first, ' ', Quoted{text}, parts...);
    checked_ = start_ + command.size();
  }
  // Appends a token built in the line; a quoted one is placed as Quoted is.
  LineBuilder& QuotedToken(LineToken& qvalue) {
    const std::size_t start = line_.size();
    qvalue.AppendTo(line_);
    if (line_.size() - start >= 2 && line_[start] == '"' && line_.back() == '"') {
      QuotedText(start + 1, line_.size() - 1);
    }
    return *this;
  }
  // Appends a token of hex digits, which need no look.
  LineBuilder& HexDigits(LineToken& digits) {
    Check();
    digits.AppendTo(line_);
    checked_ = line_.size();
    return *this;
  }
  // Appends each byte as two lower-case digits.
  LineBuilder& Bytes(std::span<const unsigned char> bytes) {
    Check();
    const std::size_t at = line_.size();
    line_.resize(at + 2 * bytes.size());
    HexDigitsOf(bytes.data(), bytes.size(), line_.data() + at);
    checked_ = line_.size();
    return *this;
  }
  // A line longer than makensis reads goes to the stream in wrapped parts,
  // straight from the line, without a wrapped copy of it.
  void End() {
    Check();
    if (!dollar_pair_ && line_.size() - start_ <= kLongestScriptLine) {
      out_.EndLine();
      return;
    }
    EndWithCare();
  }

 private:
  // Where a quoted text lies in the line, quotes not included: a key, a
  // name and a value at most.
  struct Span {
    std::size_t begin;
    std::size_t end;
  };

  // The end of a line that may need more than a line end.
  [[gnu::noinline]] void EndWithCare();

  // The line's start is passed along as `base` rather than read again from
  // the string after each copy, which the compiler must assume may change it.
  template <typename... Parts>
  void Put(const Parts&... parts) {
    const std::size_t at = line_.size();
    line_.resize(at + (LengthOf(parts) + ...));
    char* const base = line_.data();
    char* to = base + at;
    ((to = CopyTo(base, to, parts)), ...);
  }

  static std::size_t LengthOf(char) { return 1; }
  static std::size_t LengthOf(std::string_view part) { return part.size(); }
  static std::size_t LengthOf(Quoted part) { return part.text.size() + 2; }
  static std::size_t LengthOf(MaybeQuoted part) { return part.token.size(); }
  static std::size_t LengthOf(QName name) { return name.text.size() + 1; }
  static std::size_t LengthOf(Name name) { return name.text.size() + 3; }
  static std::size_t LengthOf(const HexNumber& number) { return number.Text().size(); }

  // Each copies its part to `to` in the line that starts at `base` and
  // returns where the part ends.
  static char* CopyTo(char*, char* to, char c) {
    *to = c;
    return to + 1;
  }
  static char* CopyTo(char*, char* to, std::string_view part) {
    std::memcpy(to, part.data(), part.size());
    return to + part.size();
  }
  char* CopyTo(char* base, char* to, Quoted part) {
    *to = '"';
    char* const end = CopyTo(base, to + 1, part.text);
    *end = '"';
    QuotedText(base, to + 1, end);
    return end + 1;
  }
  char* CopyTo(char* base, char* to, MaybeQuoted part) {
    char* const end = CopyTo(base, to, part.token);
    if (IsQuoted(part.token)) QuotedText(base, to + 1, end - 1);
    return end;
  }
  char* CopyTo(char* base, char* to, QName name) {
    return CopyTo(base, CopyTo(base, to, ' '), MaybeQuoted{name.text});
  }
  char* CopyTo(char* base, char* to, Name name) {
    return CopyTo(base, CopyTo(base, to, ' '), Quoted{name.text});
  }
  static char* CopyTo(char* base, char* to, const HexNumber& number) {
    return CopyTo(base, to, number.Text());
  }

  void QuotedText(const char* base, const char* begin, const char* end) {
    QuotedText(static_cast<std::size_t>(begin - base), static_cast<std::size_t>(end - base));
  }
  void QuotedText(std::size_t begin, std::size_t end) {
    quoted_[quoted_count_++] = {begin, end};  // a key, a name and a value at most
  }

  // Looks at the text appended since the last look.
  void Check() {
    if (!dollar_pair_) {
      dollar_pair_ = HoldsDollarPair(line_.data() + checked_, line_.size() - checked_);
    }
    checked_ = line_.size();
  }

  // The escaped text between quotes at [begin, end) of the line, made safe
  // in place. makensis reads "$\"" as a quote wherever it stands, the second
  // dollar of a literal "$$" included, and inside a string "$\'" and "$\`"
  // as well: so a literal dollar followed by a backslash that ends the text,
  // or that comes before either of those quotes, has no form of its own.
  // Such a backslash is written as "$0", which the lines around the command
  // set to a backslash (and restore). The line grows only when one is found.
  void PlaceStranded(std::size_t begin, std::size_t end);

  static constexpr std::size_t kMostQuoted = 3;

  ScriptStream& out_;
  std::string& line_;  // the stream's buffer; the line starts at start_
  std::size_t start_;
  std::size_t checked_ = 0;   // the text before it was looked at
  Span quoted_[kMostQuoted];  // the first quoted_count_ are set
  std::size_t quoted_count_ = 0;
  bool dollar_pair_ = false;  // the line holds "$$"
  bool scratch_ = false;      // the line uses "$0" for a backslash
};

// Every form that writes a value or deletes something reports it to the
// stream's recorder with one of these calls, after its line.
inline void Recorded(ScriptStream& out, std::string_view root, std::string_view key, Name name) {
  if (LineRecorder* recorder = out.Recorder()) recorder->ValueWritten(root, key, name.text);
}
inline void Recorded(ScriptStream& out, std::string_view root, std::string_view key, QName name) {
  LineRecorder* recorder = out.Recorder();
  if (recorder == nullptr) return;
  std::string_view bare = name.text;
  if (bare.size() >= 2 && bare.front() == '"' && bare.back() == '"') {
    bare = bare.substr(1, bare.size() - 2);
  }
  recorder->ValueWritten(root, key, bare);
}
// Every form that writes or deletes a value tells the stream's keeper first,
// with one of these calls, before its first line.
inline void KeptBefore(ScriptStream& out, std::string_view root, std::string_view key, Name name) {
  if (out.Keeper() != nullptr) KeepBeforeValue(out, root, key, name.text);
}
inline void KeptBefore(ScriptStream& out, std::string_view root, std::string_view key, QName name) {
  if (out.Keeper() == nullptr) return;
  std::string_view bare = name.text;
  if (bare.size() >= 2 && bare.front() == '"' && bare.back() == '"') {
    bare = bare.substr(1, bare.size() - 2);
  }
  KeepBeforeValue(out, root, key, bare);
}
inline void RecordedDeletion(ScriptStream& out) {
  if (LineRecorder* recorder = out.Recorder()) recorder->DeletionWritten();
}

}  // namespace kalvoren::lines
