// The run's text on top of the code page: UTF-8 is the same on every
// platform, so its encoding, decoding and case folding live here once, and
// only the code page itself differs between text_posix.cpp and
// text_win32.cpp.
#include <array>
#include <cstdint>
#include <cstring>

#include "base/ascii_case.h"
#include "platform/text.h"
#include "platform/utf8_decoder.h"

namespace kalvoren {
namespace {

inline bool IsHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
inline bool IsLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

bool AppendUtf16AsUtf8(std::u16string_view units, std::string& out) {
  // Encoded into a buffer that is appended in large pieces: the string grows
  // once a piece, not once a character.
  constexpr std::size_t kBuffer = 1024;
  char bytes[kBuffer];
  std::size_t used = 0;
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (kBuffer - used < 4) {
      out.append(bytes, used);
      used = 0;
    }
    const char16_t unit = units[i];
    if (unit < 0x80) {
      bytes[used++] = static_cast<char>(unit);
    } else if (IsHighSurrogate(unit) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
      const char32_t low = units[++i];
      used += EncodeUtf8(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00),
                         bytes + used);
    } else {
      // EncodeUtf8 spells a lone surrogate as U+FFFD.
      used += EncodeUtf8(unit, bytes + used);
    }
  }
  out.append(bytes, used);
  return false;  // UTF-8 spells every character
}

// The first surrogate in `units` from `from` on, or units.size(). Text holds
// almost none: blocks of a fixed size are tested in a loop the compiler can
// vectorize, and only the block that holds one is searched unit by unit.
std::size_t FindSurrogate(std::u16string_view units, std::size_t from) {
  constexpr std::size_t kBlock = 32;
  while (units.size() - from >= kBlock) {
    // A surrogate is 0xD800 to 0xDFFF: its top five bits are 11011.
    char16_t surrogates = 0;
    for (std::size_t i = 0; i < kBlock; ++i) {
      surrogates |= static_cast<char16_t>(((units[from + i] & 0xF800) == 0xD800) ? 1 : 0);
    }
    if (surrogates != 0) break;
    from += kBlock;
  }
  while (from < units.size() && static_cast<char16_t>(units[from] - 0xD800) >= 0x800) ++from;
  return from;
}

// The end of the run of ASCII bytes in `text` that starts at `from`. Blocks
// of a fixed size are tested in a loop the compiler vectorizes; only the
// block that holds the run's end is searched byte by byte.
std::size_t AsciiRunEnd(std::string_view text, std::size_t from) {
  constexpr std::size_t kBlock = 32;
  while (text.size() - from >= kBlock) {
    unsigned char beyond_ascii = 0;
    for (std::size_t i = 0; i < kBlock; ++i) {
      beyond_ascii |= static_cast<unsigned char>(text[from + i]);
    }
    if (beyond_ascii >= 0x80) break;
    from += kBlock;
  }
  while (from < text.size() && static_cast<unsigned char>(text[from]) < 0x80) ++from;
  return from;
}

// The code page never sees a surrogate: each run without one goes to it in
// one piece, and the surrogates are settled in between.
bool AppendUtf16AsCodePage(std::u16string_view units, std::string& out, SurrogateUnits surrogates) {
  bool lost = false;
  std::size_t start = 0;
  while (true) {
    std::size_t i = FindSurrogate(units, start);
    if (i > start && AppendUtf16AsAnsi(units.data() + start, i - start, out)) lost = true;
    if (i == units.size()) break;
    const bool pair = surrogates == SurrogateUnits::Paired && IsHighSurrogate(units[i]) &&
                      i + 1 < units.size() && IsLowSurrogate(units[i + 1]);
    if (pair) {
      ++i;  // the code page has no character outside the first plane
      out.push_back('?');
      lost = true;
    } else if (surrogates == SurrogateUnits::EachAlone) {
      out.push_back('?');
      lost = true;
    } else {
      const char16_t replacement = 0xFFFD;
      if (AppendUtf16AsAnsi(&replacement, 1, out)) lost = true;
    }
    start = i + 1;
  }
  return lost;
}

// The upper-case form of a letter, for the scripts that names and folder
// paths commonly use; any other code point maps to itself.
char32_t SimpleUpper(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 0x20 : c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  if (c == 0xFF) return 0x178;
  if (c == 0x131) return c;  // dotless i: its upper case is ASCII "I", one byte shorter
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c & ~char32_t{1};
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) == 0 ? c - 1 : c;
  if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return c - 0x20;
  if (c == 0x3C2) return 0x3A3;  // final sigma
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return c - 0x3F;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF)) return c & ~char32_t{1};
  if (c >= 0xFF41 && c <= 0xFF5A) return c - 0x20;
  return c;
}

std::size_t Utf8Length(char32_t c) {
  return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

}  // namespace

std::size_t EncodeUtf8(char32_t c, char* out) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacementCharacter;
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

void AppendUtf8(char32_t c, std::string& out) {
  char bytes[4];
  out.append(bytes, EncodeUtf8(c, bytes));
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string units;
  Utf8Decoder decoder;
  decoder.Feed(utf8, units);
  decoder.Finish(units);
  return units;
}

bool AppendUtf16AsText(TextEncoding text, std::u16string_view units, std::string& out,
                       SurrogateUnits surrogates) {
  return text == TextEncoding::Utf8 ? AppendUtf16AsUtf8(units, out)
                                    : AppendUtf16AsCodePage(units, out, surrogates);
}

void AppendAnsiAsText(TextEncoding text, std::string_view ansi, std::string& out) {
  if (text == TextEncoding::Ansi) {
    out.append(ansi);
    return;
  }
  // ASCII is the same in both: it is copied in runs, and only each run of
  // other characters (a lead byte with its second byte, even an ASCII one)
  // goes through UTF-16.
  std::u16string units;
  std::size_t at = 0;
  while (at < ansi.size()) {
    std::size_t end = AsciiRunEnd(ansi, at);
    out.append(ansi.substr(at, end - at));
    if (end == ansi.size()) return;
    at = end;
    while (end < ansi.size() && static_cast<unsigned char>(ansi[end]) >= 0x80) {
      const bool pair =
          IsAnsiLeadByte(static_cast<unsigned char>(ansi[end])) && end + 1 < ansi.size();
      end += pair ? 2 : 1;
    }
    units.clear();
    AppendAnsiAsUtf16(ansi.substr(at, end - at), units);
    (void)AppendUtf16AsUtf8(units, out);
    at = end;
  }
}

void TextUpperCaseInPlace(TextEncoding text, std::string& value) {
  if (text == TextEncoding::Ansi) {
    AnsiUpperCaseInPlace(value);
    return;
  }
  constexpr std::size_t kBlock = 32;
  const std::size_t size = value.size();
  std::size_t at = 0;
  while (at < size) {
    // ASCII, most of any text, in place. Through a plain pointer and a held
    // size: a byte written through the string could alias its members, and
    // the compiler would load them again after every byte. Blocks are upper-cased whole in a loop
    // the compiler vectorizes, which leaves every other byte as it is; the block that holds another
    // character is gone through again byte by byte up to it, finding its letters before it
    // upper-cased already.
    auto* const data = reinterpret_cast<unsigned char*>(value.data());
    const auto upper_ascii = [](unsigned char c) {
      return static_cast<unsigned char>(c - (static_cast<unsigned char>(c - 'a') < 26 ? 0x20 : 0));
    };
    while (size - at >= kBlock) {
      unsigned char beyond_ascii = 0;
      for (std::size_t i = 0; i < kBlock; ++i) {
        beyond_ascii |= data[at + i];
        data[at + i] = upper_ascii(data[at + i]);
      }
      if (beyond_ascii >= 0x80) break;
      at += kBlock;
    }
    // What is left of the run, and short texts: eight bytes at a time, then
    // byte by byte.
    while (size - at >= sizeof(std::uint64_t)) {
      std::uint64_t word;
      std::memcpy(&word, data + at, sizeof word);
      if ((word & (kEachByte * 0x80)) != 0) break;
      word = UpperAsciiWord(word);
      std::memcpy(data + at, &word, sizeof word);
      at += sizeof word;
    }
    while (at < size && data[at] < 0x80) {
      data[at] = upper_ascii(data[at]);
      ++at;
    }
    if (at == size) break;
    const Utf8Character c = DecodeUtf8At(value, at);
    const char32_t mapped = SimpleUpper(c.code_point);
    if (c.well_formed && mapped != c.code_point && Utf8Length(mapped) == c.length) {
      (void)EncodeUtf8(mapped, value.data() + at);  // the same length: in place
    }
    at += c.length;
  }
}

std::string TextUpperCase(TextEncoding text, std::string_view value) {
  std::string upper(value);
  TextUpperCaseInPlace(text, upper);
  return upper;
}

const std::array<unsigned char, 256>* TextByteUpperTable(TextEncoding text) {
  return text == TextEncoding::Ansi ? AnsiByteUpperTable() : nullptr;
}

AnsiUnitForms::AnsiUnitForms() {
  // One conversion of all of ASCII tells whether the code page keeps it.
  std::u16string ascii;
  std::string expected;
  for (char16_t unit = 1; unit < 0x80; ++unit) {
    ascii.push_back(unit);
    expected.push_back(static_cast<char>(unit));
  }
  std::string narrowed;
  ascii_is_itself_ =
      !AppendUtf16AsAnsi(ascii.data(), ascii.size(), narrowed) && narrowed == expected;
}

AnsiUnitForms::Form AnsiUnitForms::Of(char16_t unit) {
  if (entries_.empty()) entries_.resize(0x10000);
  Entry& entry = entries_[unit];
  if (entry.size_and_lost == 0) {
    scratch_.clear();
    const bool lost = AppendUtf16AsAnsi(&unit, 1, scratch_);
    if (scratch_.empty() || scratch_.size() > sizeof entry.bytes) return {scratch_, lost};
    scratch_.copy(entry.bytes, scratch_.size());
    entry.size_and_lost = static_cast<unsigned char>(scratch_.size() | (lost ? 0x80 : 0));
  }
  return {std::string_view(entry.bytes, entry.size_and_lost & 0x7Fu),
          (entry.size_and_lost & 0x80) != 0};
}

std::size_t TextCharacterLength(TextEncoding text, std::string_view value, std::size_t at) {
  const auto byte = static_cast<unsigned char>(value[at]);
  if (byte < 0x80) return 1;
  if (text == TextEncoding::Ansi) return at + 1 < value.size() && IsAnsiLeadByte(byte) ? 2 : 1;
  return DecodeUtf8At(value, at).length;
}

std::size_t TextValidCharacterLength(TextEncoding text, std::string_view value, std::size_t at) {
  const auto byte = static_cast<unsigned char>(value[at]);
  if (byte < 0x80) return 1;
  if (text == TextEncoding::Utf8) {
    const Utf8Character character = DecodeUtf8At(value, at);
    return character.well_formed ? character.length : 0;
  }
  if (IsAnsiLeadByte(byte)) return at + 1 < value.size() ? 2 : 0;
  return IsAnsiUndefinedByte(byte) ? 0 : 1;
}

}  // namespace kalvoren
