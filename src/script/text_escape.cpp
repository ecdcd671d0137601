#include "script/text_escape.h"

#include <array>
#include <cstdint>

#include "script/text_search.h"

namespace kalvoren {
namespace {

// Keep is 0, so that a run of unmarked bytes ORs to 0.
enum class Mark : std::uint8_t {
  Keep = 0,
  Dollar,
  LineFeed,
  CarriageReturn,
  Tab,
  VerticalTab,
  FormFeed,
  Quote,
  RegBackslash,
  // A backslash the escape keeps, marked only so that the walk knows the text
  // holds one: folder paths end with a backslash, and a text without one
  // needs no search for them.
  Backslash,
  // A byte of the code page that stands for no character of its own: written
  // as the code point Windows widens it to, which every makensis reads.
  Undefined
};

using MarkTable = std::array<Mark, 256>;

// The characters an escape changes besides the double quote.
struct Marked {
  bool dollar = false;
  // CR and LF, and the vertical tab and form feed, at which makensis reading
  // a script as UTF-8 ends a line as well.
  bool line_breaks = false;
  bool tab = false;
  bool reg_backslash = false;
  bool noted_backslash = false;
};

constexpr MarkTable MakeMarks(Marked marked) {
  MarkTable marks{};  // all Keep
  marks['"'] = Mark::Quote;
  if (marked.line_breaks) {
    marks['\n'] = Mark::LineFeed;
    marks['\r'] = Mark::CarriageReturn;
    marks['\v'] = Mark::VerticalTab;
    marks['\f'] = Mark::FormFeed;
  }
  if (marked.dollar) marks['$'] = Mark::Dollar;
  if (marked.tab) marks['\t'] = Mark::Tab;
  if (marked.reg_backslash) marks['\\'] = Mark::RegBackslash;
  if (marked.noted_backslash) marks['\\'] = Mark::Backslash;
  return marks;
}

constexpr MarkTable kRegistryText =
    MakeMarks({.dollar = true, .line_breaks = true, .tab = true, .noted_backslash = true});
constexpr MarkTable kRegText =
    MakeMarks({.dollar = true, .line_breaks = true, .reg_backslash = true});
constexpr MarkTable kKeyText = MakeMarks({.dollar = true, .line_breaks = true});

// The same tables for code-page text, its undefined bytes marked too. The
// code page is the system's, known only when the program runs.
MarkTable WithUndefinedBytes(const MarkTable& marks) {
  MarkTable marked = marks;
  for (unsigned byte = 0x80; byte < 256; ++byte) {
    if (IsAnsiUndefinedByte(static_cast<unsigned char>(byte))) marked[byte] = Mark::Undefined;
  }
  return marked;
}

const MarkTable kAnsiRegistryText = WithUndefinedBytes(kRegistryText);
const MarkTable kAnsiRegText = WithUndefinedBytes(kRegText);
const MarkTable kAnsiKeyText = WithUndefinedBytes(kKeyText);
const MarkTable kAnsiUndefinedBytes = WithUndefinedBytes(MarkTable{});

// "${U+XXXX}" for the character Windows widens the undefined `byte` to.
void AppendUndefinedByte(unsigned char byte, std::string& out) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::u16string unit;
  const char single = static_cast<char>(byte);
  AppendAnsiAsUtf16(std::string_view(&single, 1), unit);
  const char16_t code = unit.empty() ? char16_t{0xFFFD} : unit[0];
  out += "${U+";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(code >> shift) & 0xF];
  out += '}';
}

std::string_view EscapeOf(Mark mark) {
  switch (mark) {
    case Mark::Dollar: return "$$";
    case Mark::LineFeed: return "$\\n";
    case Mark::CarriageReturn: return "$\\r";
    case Mark::Tab: return "$\\t";
    // NSIS has no short escape for these two; the code point form reads the
    // same in every charset makensis takes.
    case Mark::VerticalTab: return "${U+000B}";
    case Mark::FormFeed: return "${U+000C}";
    case Mark::Quote: return "$\\\"";
    default: return {};
  }
}

// makensis finds the escapes "$\r", "$\n" and "$\t" before it reads "$$",
// so a literal dollar written as "$$" and then a literal backslash and r, n
// or t would read as a dollar and that escape. Returns the bytes of such a
// backslash at `at` (two for a REG backslash pair, the only literal
// backslash of REG text), or 0.
std::size_t BackslashAfterDollar(std::string_view text, std::size_t at, const MarkTable& marks) {
  if (at >= text.size() || text[at] != '\\') return 0;
  const bool reg_text = marks['\\'] == Mark::RegBackslash;
  const bool reg_pair = reg_text && at + 1 < text.size() && text[at + 1] == '\\';
  if (reg_text && !reg_pair) return 0;
  const std::size_t length = reg_pair ? 2 : 1;
  if (at + length >= text.size()) return 0;
  const char next = text[at + length];
  // After a REG pair, a backslash before "t" stands for nothing and leaves
  // the "t", so "$\\\t" too is a dollar, a backslash and a t.
  if (reg_pair && next == '\\' && at + 3 < text.size() && text[at + 3] == 't') return length;
  return next == 'r' || next == 'n' || next == 't' ? length : 0;
}

// Appends the literal dollar whose text ends before `at` and, written as a
// code point, a backslash after it that would make an escape of it. An
// opening brace after it is written as a code point too: makensis expands
// "${NAME}" as a compile-time symbol even after "$$", so REG text such as
// "${NSISDIR}" would otherwise take the value of the installer's own define.
std::size_t AppendDollar(std::string_view text, std::size_t at, const MarkTable& marks,
                         std::string& out) {
  out.append(EscapeOf(Mark::Dollar));
  // In REG text a backslash before a character that it does not escape
  // stands for nothing, so "$\{" is a dollar and a brace too.
  std::size_t brace = at;
  if (marks['\\'] == Mark::RegBackslash && brace + 1 < text.size() && text[brace] == '\\' &&
      text[brace + 1] == '{') {
    ++brace;
  }
  if (brace < text.size() && text[brace] == '{') {
    out.append("${U+007B}");
    return brace + 1;
  }
  const std::size_t backslash = BackslashAfterDollar(text, at, marks);
  if (backslash != 0) out.append("${U+005C}");
  return at + backslash;
}

// The position of the first character from `at` that `marks` escapes, or
// the text's size.
template <const MarkTable& kMarks>
std::size_t NextMarked(std::string_view text, std::size_t at, CharacterStep step,
                       TextEncoding encoding) {
  const auto mark = [&text](std::size_t i) {
    return static_cast<unsigned>(kMarks[static_cast<unsigned char>(text[i])]);
  };
  if (step == CharacterStep::Character) {
    while (at < text.size() && mark(at) == 0) at += CharacterLength(text, at, encoding);
    return at;
  }
  // Every byte is a character here, so the walk skips eight bytes a step,
  // and then four, while none of them is marked, as most text is.
  while (text.size() - at >= 8 &&
         (mark(at) | mark(at + 1) | mark(at + 2) | mark(at + 3) | mark(at + 4) | mark(at + 5) |
          mark(at + 6) | mark(at + 7)) == 0) {
    at += 8;
  }
  if (text.size() - at >= 4 && (mark(at) | mark(at + 1) | mark(at + 2) | mark(at + 3)) == 0) {
    at += 4;
  }
  while (at < text.size() && mark(at) == 0) ++at;
  return at;
}

template <const MarkTable& kMarks>
Backslashes AppendEscapedWith(std::string_view text, CharacterStep step, TextEncoding encoding,
                              std::string& out) {
  // Bytes from `copied` up to the mark are appended in one piece; a backslash
  // that stays (the first of a REG pair, a REG one before neither a
  // backslash nor a quote, or any of other text) joins the piece instead of
  // being written alone.
  Backslashes backslashes = Backslashes::None;
  std::size_t copied = 0;
  std::size_t at = 0;
  while ((at = NextMarked<kMarks>(text, at, step, encoding)) < text.size()) {
    const Mark mark = kMarks[static_cast<unsigned char>(text[at])];
    if (mark == Mark::Backslash) {
      backslashes = Backslashes::Written;
      ++at;
      continue;
    }
    if (mark == Mark::RegBackslash) {
      // REG text escapes with a backslash, read left to right as the
      // registry editor reads it: a backslash pair gives one backslash, a
      // backslash before a quote the quote, before "n" or "r" a line feed or
      // a carriage return (each escaped for NSIS at once). Before any other
      // character the backslash is dropped, and the character is read as
      // if it stood alone.
      const char next = at + 1 < text.size() ? text[at + 1] : '\0';
      if (next == '\\') {
        backslashes = Backslashes::Written;
        out.append(text.data() + copied, at + 1 - copied);
        at += 2;
      } else if (next == '"' || next == 'n' || next == 'r') {
        backslashes = Backslashes::Written;
        out.append(text.data() + copied, at - copied);
        out.append(EscapeOf(next == '"'   ? Mark::Quote
                            : next == 'n' ? Mark::LineFeed
                                          : Mark::CarriageReturn));
        at += 2;
      } else {
        out.append(text.data() + copied, at - copied);
        ++at;
      }
      copied = at;
      continue;
    }
    out.append(text.data() + copied, at - copied);
    if (mark == Mark::Undefined) {
      AppendUndefinedByte(static_cast<unsigned char>(text[at]), out);
      ++at;
    } else if (mark == Mark::Dollar) {
      at = AppendDollar(text, at + 1, kMarks, out);
    } else {
      // The escapes of quotes, line feeds, carriage returns and tabs hold a
      // backslash; those of the vertical tab and form feed do not.
      if (mark != Mark::VerticalTab && mark != Mark::FormFeed) backslashes = Backslashes::Written;
      out.append(EscapeOf(mark));
      ++at;
    }
    copied = at;
  }
  out.append(text.data() + copied, text.size() - copied);
  return backslashes;
}

// Whether `text` holds a byte that `kMarks` marks. Eight bytes a step while
// none is found, as in most names and values, then four.
template <const MarkTable& kMarks>
bool HoldsMarked(std::string_view text) {
  const auto in = [&](std::size_t i) {
    return static_cast<unsigned>(kMarks[static_cast<unsigned char>(text[i])]);
  };
  std::size_t at = 0;
  for (; text.size() - at >= 8; at += 8) {
    if ((in(at) | in(at + 1) | in(at + 2) | in(at + 3) | in(at + 4) | in(at + 5) | in(at + 6) |
         in(at + 7)) != 0) {
      return true;
    }
  }
  if (text.size() - at >= 4) {
    if ((in(at) | in(at + 1) | in(at + 2) | in(at + 3)) != 0) return true;
    at += 4;
  }
  for (; at < text.size(); ++at) {
    if (in(at) != 0) return true;
  }
  return false;
}

}  // namespace

CharacterStep StepOf(TextEncoding encoding, const std::array<unsigned char, 256>* byte_upper) {
  return encoding == TextEncoding::Utf8 || byte_upper != nullptr ? CharacterStep::Byte
                                                                 : CharacterStep::Character;
}

Backslashes AppendEscaped(std::string_view text, EscapedText kind, CharacterStep step,
                          TextEncoding encoding, std::string& out) {
  if (encoding == TextEncoding::Ansi) {
    switch (kind) {
      case EscapedText::Registry:
        return AppendEscapedWith<kAnsiRegistryText>(text, step, encoding, out);
      case EscapedText::Reg: return AppendEscapedWith<kAnsiRegText>(text, step, encoding, out);
      case EscapedText::Key: break;
    }
    return AppendEscapedWith<kAnsiKeyText>(text, step, encoding, out);
  }
  switch (kind) {
    case EscapedText::Registry: return AppendEscapedWith<kRegistryText>(text, step, encoding, out);
    case EscapedText::Reg: return AppendEscapedWith<kRegText>(text, step, encoding, out);
    case EscapedText::Key: break;
  }
  return AppendEscapedWith<kKeyText>(text, step, encoding, out);
}

bool HoldsEscaped(std::string_view text, EscapedText kind) {
  // The code page's tables mark a superset of what either text's escape
  // changes, so the answer holds in both.
  switch (kind) {
    case EscapedText::Registry: return HoldsMarked<kAnsiRegistryText>(text);
    case EscapedText::Reg: return HoldsMarked<kAnsiRegText>(text);
    case EscapedText::Key: break;
  }
  return HoldsMarked<kAnsiKeyText>(text);
}

bool HoldsAnsiUndefinedByte(std::string_view text) {
  return HoldsMarked<kAnsiUndefinedBytes>(text);
}

}  // namespace kalvoren
