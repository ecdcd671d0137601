#include "script/script_lines.h"

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "script/line_wrap.h"

#ifndef KALVOREN_HOME_PAGE
#define KALVOREN_HOME_PAGE "https://kalvoren.invalid/"
#endif

namespace kalvoren {
namespace {

constexpr std::string_view kCredit = "the Kalvoren contributors";
constexpr std::string_view kHomePage = KALVOREN_HOME_PAGE;

// Around a command that uses "$0" for a backslash (see LineBuilder::PlaceStranded): the
// variable is saved, set, and restored after the command.
constexpr std::string_view kScratchBegin = "Push $0\nStrCpy $0 \"\\\"\n";
constexpr std::string_view kScratchEnd = "Pop $0\n";

// A banner line: the label and text, blanks up to column 79, "#" in column 80.
std::string BoxLine(std::string_view label, std::string_view text) {
  std::string line(label);
  line += text;
  if (line.size() < 79) line.append(79 - line.size(), ' ');
  line += "#\n";
  return line;
}

// Whether text holds "$$", which starts every backslash that
// LineBuilder::PlaceStranded moves (the builder then looks again, exactly).
// Most lines hold no dollar at all, which the library's search tells
// fastest; a dollar found leads to the next.
bool HoldsDollarPair(const char* text, std::size_t size) {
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
void HexDigitsOf(const unsigned char* bytes, std::size_t size, char* out) {
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned high = bytes[i] >> 4;
    const unsigned low = bytes[i] & 0xFu;
    out[2 * i] = static_cast<char>(high + (high < 10 ? '0' : 'a' - 10));
    out[2 * i + 1] = static_cast<char>(low + (low < 10 ? '0' : 'a' - 10));
  }
}

// The pieces of a line besides characters and views: a text the line
// encloses in quotes, a token that may arrive with its quotes (placed as a
// quoted text if it does, as it is if not), and a number in lower-case hex
// digits after " 0x". A value name (QName, Name) is a piece too, with the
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

bool IsQuoted(std::string_view token) {
  return token.size() >= 2 && token.front() == '"' && token.back() == '"';
}

// Every form is assembled in the script stream's own buffer, after what the
// stream holds, and delivered there: a line's bytes are copied once, and its
// fixed pieces take one resize of the buffer. No piece holds a line feed
// (see script_lines.h); text the builder makes itself (the command, hex
// digits) holds no dollar either, and the rest is looked at once, when the
// line ends, for "$$". A line that needs more than a line end (a
// scratch-variable frame, a wrap) is taken back out of the buffer and
// written piece by piece.
class LineBuilder {
  // The stream's buffer, after the view frame's lines that the root needs
  // first, if any.
  static std::string& LineSpaceInView(ScriptStream& out, std::string_view root) {
    EnterViewOf(out, root);
    return out.LineSpace();
  }

 public:
  // Puts the command, the root, the quoted key and then `pieces`.
  template <typename... Pieces>
  LineBuilder(ScriptStream& out, std::string_view command, std::string_view root,
              std::string_view key, const Pieces&... pieces)
      : out_(out), line_(LineSpaceInView(out, root)), start_(line_.size()) {
    Put(command, ' ', root, ' ', Quoted{key}, pieces...);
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
  // A line longer than makensis reads goes to the stream in wrapped pieces,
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
  [[gnu::noinline]] void EndWithCare() {
    if (dollar_pair_) {
      // From the last quoted text to the first, so that a text that grows
      // moves none of the texts still to be placed.
      for (std::size_t i = quoted_count_; i-- > 0;) {
        PlaceStranded(quoted_[i].begin, quoted_[i].end);
      }
    }
    if (!scratch_ && line_.size() - start_ <= kLongestScriptLine) {
      out_.EndLine();
      return;
    }
    const std::string line = out_.TakeLine(start_);
    if (scratch_) out_.Write(kScratchBegin);
    if (line.size() > kLongestScriptLine) {
      if (!WriteWrapped(line, kLongestScriptLine,
                        [this](std::string_view piece) { out_.Write(piece); })) {
        out_.NoteUnbreakableLine();
      }
    } else {
      out_.Write(line);
    }
    out_.Write("\n");
    if (scratch_) out_.Write(kScratchEnd);
  }

  // The line's start is passed along as `base` rather than read again from
  // the string after each copy, which the compiler must assume may change it.
  template <typename... Pieces>
  void Put(const Pieces&... pieces) {
    const std::size_t at = line_.size();
    line_.resize(at + (LengthOf(pieces) + ...));
    char* const base = line_.data();
    char* to = base + at;
    ((to = CopyTo(base, to, pieces)), ...);
  }

  static std::size_t LengthOf(char) { return 1; }
  static std::size_t LengthOf(std::string_view piece) { return piece.size(); }
  static std::size_t LengthOf(Quoted piece) { return piece.text.size() + 2; }
  static std::size_t LengthOf(MaybeQuoted piece) { return piece.token.size(); }
  static std::size_t LengthOf(QName name) { return name.text.size() + 1; }
  static std::size_t LengthOf(Name name) { return name.text.size() + 3; }
  static std::size_t LengthOf(const HexNumber& number) { return number.Text().size(); }

  // Each copies its piece to `to` in the line that starts at `base` and
  // returns where the piece ends.
  static char* CopyTo(char*, char* to, char c) {
    *to = c;
    return to + 1;
  }
  static char* CopyTo(char*, char* to, std::string_view piece) {
    std::memcpy(to, piece.data(), piece.size());
    return to + piece.size();
  }
  char* CopyTo(char* base, char* to, Quoted piece) {
    *to = '"';
    char* const end = CopyTo(base, to + 1, piece.text);
    *end = '"';
    QuotedText(base, to + 1, end);
    return end + 1;
  }
  char* CopyTo(char* base, char* to, MaybeQuoted piece) {
    char* const end = CopyTo(base, to, piece.token);
    if (IsQuoted(piece.token)) QuotedText(base, to + 1, end - 1);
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
  void PlaceStranded(std::size_t begin, std::size_t end) {
    const std::string_view text(line_.data() + begin, end - begin);
    std::vector<std::size_t> stranded;  // positions in `text`
    std::size_t at = 0;
    while ((at = text.find('$', at)) != std::string_view::npos) {
      if (at + 1 >= text.size() || text[at + 1] != '$') {
        ++at;  // an escape or a variable: none ends with such a backslash
        continue;
      }
      at += 2;
      if (at < text.size() && text[at] == '\\' &&
          (at + 1 == text.size() || text[at + 1] == '\'' || text[at + 1] == '`')) {
        stranded.push_back(at);
        ++at;
      }
    }
    if (stranded.empty()) return;
    scratch_ = true;
    // Each backslash becomes two characters: the text moves right, from its
    // end, piece by piece, so that no byte is overwritten before it moved.
    const std::size_t old_size = line_.size();
    line_.resize(old_size + stranded.size());
    char* const data = line_.data();
    std::size_t source_end = old_size;
    std::size_t target_end = line_.size();
    for (std::size_t i = stranded.size(); i-- > 0;) {
      const std::size_t backslash = begin + stranded[i];
      const std::size_t tail = source_end - (backslash + 1);
      target_end -= tail;
      std::memmove(data + target_end, data + backslash + 1, tail);
      target_end -= 2;
      data[target_end] = '$';
      data[target_end + 1] = '0';
      source_end = backslash;
    }
  }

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
void Recorded(ScriptStream& out, std::string_view root, std::string_view key, Name name) {
  if (LineRecorder* recorder = out.Recorder()) recorder->ValueWritten(root, key, name.text);
}
void Recorded(ScriptStream& out, std::string_view root, std::string_view key, QName name) {
  LineRecorder* recorder = out.Recorder();
  if (recorder == nullptr) return;
  std::string_view bare = name.text;
  if (bare.size() >= 2 && bare.front() == '"' && bare.back() == '"') {
    bare = bare.substr(1, bare.size() - 2);
  }
  recorder->ValueWritten(root, key, bare);
}
void RecordedDeletion(ScriptStream& out) {
  if (LineRecorder* recorder = out.Recorder()) recorder->DeletionWritten();
}

template <typename NameT>
void WriteString(ScriptStream& out, std::string_view command, std::string_view root,
                 std::string_view key, NameT name, std::string_view qvalue) {
  LineBuilder(out, command, root, key, name, ' ', MaybeQuoted{qvalue}).End();
  Recorded(out, root, key, name);
}

void WriteString(ScriptStream& out, std::string_view command, std::string_view root,
                 std::string_view key, QName name, LineToken& qvalue) {
  LineBuilder(out, command, root, key, name, ' ').QuotedToken(qvalue).End();
  Recorded(out, root, key, name);
}

template <typename NameT>
void WriteMultiString(ScriptStream& out, std::string_view root, std::string_view key, NameT name,
                      std::span<const unsigned char> bytes) {
  LineBuilder(out, "WriteRegMultiStr /REGEDIT5", root, key, name, ' ').Bytes(bytes).End();
  Recorded(out, root, key, name);
}

}  // namespace

void BeginBanner(ScriptStream& out) {
  std::string banner;
  banner += "############################### kalvoren begin #################################\n";
  banner += "# This NSIS-script was generated by the Kalvoren utility                       #\n";
  banner += BoxLine("# Author  : ", kCredit);
  banner += BoxLine("# URL     : ", kHomePage);
  banner += "# Usage   : You can freely inserts this into your setup script as inline text  #\n";
  banner += "#           or include file with the help of !include directive.               #\n";
  banner += "#           Please don't remove this header.                                   #\n";
  banner.append(80, '#');
  banner += "\n\n";
  out.Write(banner);
  out.MarkScriptBegun();
  if (LineRecorder* recorder = out.Recorder()) recorder->ScriptBegun();
}

void EnterViewOf(ScriptStream& out, std::string_view root) {
  const std::string_view line = out.Frame().Before(root);
  if (!line.empty()) out.Write(line);
}

void EndBanner(ScriptStream& out) {
  const std::string_view view_line = out.Frame().AtEnd();
  if (!view_line.empty()) out.Write(view_line);
  out.Write("\n###############################  kalvoren end  #################################\n");
}

void DeleteKeyLine(ScriptStream& out, std::string_view root, std::string_view key) {
  LineBuilder(out, "DeleteRegKey", root, key).End();
  RecordedDeletion(out);
}

void EmptyKeyLine(ScriptStream& out, std::string_view root, std::string_view key) {
  // A root is always there.
  if (key.empty()) {
    if (LineRecorder* recorder = out.Recorder()) recorder->KeyWritten(root, key);
    return;
  }
  std::string scratch(key);
  scratch += "\\{kalvoren-new-key}";
  LineBuilder(out, "WriteRegStr", root, scratch, std::string_view(" \"\" \"\"")).End();
  LineBuilder(out, "DeleteRegValue", root, scratch, std::string_view(" \"\"")).End();
  LineBuilder(out, "DeleteRegKey /ifempty", root, scratch).End();
  if (LineRecorder* recorder = out.Recorder()) recorder->KeyWritten(root, key);
}

void DeleteValueLine(ScriptStream& out, std::string_view root, std::string_view key, QName name) {
  LineBuilder(out, "DeleteRegValue", root, key, name).End();
  RecordedDeletion(out);
}

void UninstallVersionCheck(ScriptStream& out) {
  // NSIS_PACKEDVERSION holds the major version in its top byte, the minor
  // one in the next twelve bits, revision and build below: 3.06 is
  // 0x03006000. A makensis too old to define it is older still.
  constexpr std::string_view kMessage =
      "!error \"This uninstall file needs NSIS 3.06 or later: DeleteRegKey /ifempty of older "
      "versions deletes keys that still hold values\"\n";
  std::string check = "!ifndef NSIS_PACKEDVERSION\n";
  check += kMessage;
  check += "!endif\n!if ${NSIS_PACKEDVERSION} < 0x03006000\n";
  check += kMessage;
  check += "!endif\n\n";
  out.Write(check);
}

void UninstallValueLine(ScriptStream& out, std::string_view root, std::string_view key, Name name) {
  LineBuilder(out, "DeleteRegValue", root, key, name).End();
}

void UninstallKeyLine(ScriptStream& out, std::string_view root, std::string_view key) {
  LineBuilder(out, "DeleteRegKey /ifempty", root, key).End();
}

void StringLine(ScriptStream& out, std::string_view root, std::string_view key, QName name,
                std::string_view qvalue) {
  WriteString(out, "WriteRegStr", root, key, name, qvalue);
}

void StringLine(ScriptStream& out, std::string_view root, std::string_view key, Name name,
                std::string_view qvalue) {
  WriteString(out, "WriteRegStr", root, key, name, qvalue);
}

void ExpandStringLine(ScriptStream& out, std::string_view root, std::string_view key, QName name,
                      std::string_view qvalue) {
  WriteString(out, "WriteRegExpandStr", root, key, name, qvalue);
}

void ExpandStringLine(ScriptStream& out, std::string_view root, std::string_view key, Name name,
                      std::string_view qvalue) {
  WriteString(out, "WriteRegExpandStr", root, key, name, qvalue);
}

void StringLine(ScriptStream& out, std::string_view root, std::string_view key, QName name,
                LineToken& qvalue) {
  WriteString(out, "WriteRegStr", root, key, name, qvalue);
}

void ExpandStringLine(ScriptStream& out, std::string_view root, std::string_view key, QName name,
                      LineToken& qvalue) {
  WriteString(out, "WriteRegExpandStr", root, key, name, qvalue);
}

void DwordLine(ScriptStream& out, std::string_view root, std::string_view key, QName name,
               std::uint32_t number) {
  LineBuilder(out, "WriteRegDWORD", root, key, name, HexNumber(number)).End();
  Recorded(out, root, key, name);
}

void DwordLine(ScriptStream& out, std::string_view root, std::string_view key, Name name,
               std::uint32_t number) {
  LineBuilder(out, "WriteRegDWORD", root, key, name, HexNumber(number)).End();
  Recorded(out, root, key, name);
}

void BinaryLine(ScriptStream& out, std::string_view root, std::string_view key, QName name,
                std::string_view hextext) {
  LineBuilder(out, "WriteRegBin", root, key, name, ' ',
              hextext.empty() ? std::string_view("\"\"") : hextext)
      .End();
  Recorded(out, root, key, name);
}

void BinaryLine(ScriptStream& out, std::string_view root, std::string_view key, Name name,
                std::span<const unsigned char> bytes) {
  LineBuilder(out, "WriteRegBin", root, key, name,
              bytes.empty() ? std::string_view(" \"\"") : std::string_view(" "))
      .Bytes(bytes)
      .End();
  Recorded(out, root, key, name);
}

void BinaryLine(ScriptStream& out, std::string_view root, std::string_view key, QName name,
                LineToken& hexdigits) {
  LineBuilder(out, "WriteRegBin", root, key, name, ' ').HexDigits(hexdigits).End();
  Recorded(out, root, key, name);
}

void MultiStringLine(ScriptStream& out, std::string_view root, std::string_view key, QName name,
                     std::span<const unsigned char> bytes) {
  WriteMultiString(out, root, key, name, bytes);
}

void MultiStringLine(ScriptStream& out, std::string_view root, std::string_view key, Name name,
                     std::span<const unsigned char> bytes) {
  WriteMultiString(out, root, key, name, bytes);
}

// makensis takes the command without data as a value of no data.
void NoneLine(ScriptStream& out, std::string_view root, std::string_view key, QName name,
              std::string_view hextext) {
  if (hextext.empty()) {
    LineBuilder(out, "WriteRegNone", root, key, name).End();
  } else {
    LineBuilder(out, "WriteRegNone", root, key, name, ' ', hextext).End();
  }
  Recorded(out, root, key, name);
}

void NoneLine(ScriptStream& out, std::string_view root, std::string_view key, Name name,
              std::span<const unsigned char> bytes) {
  if (bytes.empty()) {
    LineBuilder(out, "WriteRegNone", root, key, name).End();
  } else {
    LineBuilder(out, "WriteRegNone", root, key, name, ' ').Bytes(bytes).End();
  }
  Recorded(out, root, key, name);
}

void NoneLine(ScriptStream& out, std::string_view root, std::string_view key, QName name,
              LineToken& hexdigits) {
  LineBuilder(out, "WriteRegNone", root, key, name, ' ').HexDigits(hexdigits).End();
  Recorded(out, root, key, name);
}

}  // namespace kalvoren
