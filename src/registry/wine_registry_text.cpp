/*
 * Decoding works in two steps that meet in UTF-16 units: DecodeWineString turns escaped file text
 * into units, and the Append functions turn units into the run's text. The decoder scans from left
 * to right, passing simple escapes to ControlEscape and high bytes to DecodeUtf8, and reads
 * numeric escapes itself. Output is appended, and nothing is remembered between calls.
 */
#include "registry/wine_registry_text.h"

#include "base/hex_digits.h"
#include "platform/text.h"
#include "platform/utf8_decoder.h"

namespace kalvoren {
namespace {

// Zero means `c` names no control character, so the caller goes on to the numeric and literal
// escapes.
char16_t ControlEscape(char c) {
  switch (c) {
    case 'a': return u'\a';
    case 'b': return u'\b';
    case 'e': return 0x1B;
    case 'f': return u'\f';
    case 'n': return u'\n';
    case 'r': return u'\r';
    case 't': return u'\t';
    case 'v': return u'\v';
    default: return 0;
  }
}

// Appends the character of the UTF-8 sequence at `text[at]` and returns its
// length. A sequence whose continuation bytes are all there counts whole,
// even when it spells an overlong form, a surrogate or a value past
// U+10FFFF (one U+FFFD); any other bad byte stands for U+FFFD alone, so a
// stray byte never swallows the quote or bracket after it.
std::size_t DecodeUtf8(std::string_view text, std::size_t at, std::u16string& units) {
  const Utf8Character c = DecodeUtf8At(text, at);
  if (c.well_formed) {
    AppendUtf16(c.code_point, units);
    return c.length;
  }
  units.push_back(kReplacementCharacter);
  const std::size_t length = Utf8SequenceLength(static_cast<unsigned char>(text[at]));
  // This bound also keeps the loop below inside `text`.
  if (length < 2 || at + length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0u) != 0x80u) return 1;
  }
  return length;
}

}  // namespace

std::size_t DecodeWineString(std::string_view text, char end, std::u16string& units) {
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    // An escaped `end` never gets here, because the branches below consume it together with its
    // backslash.
    if (c == end) return at + 1;
    if (static_cast<unsigned char>(c) >= 0x80) {
      at += DecodeUtf8(text, at, units);
      continue;
    }
    // A backslash that is the last character has nothing to escape and stands for itself.
    if (c != '\\' || at + 1 == text.size()) {
      units.push_back(static_cast<char16_t>(c));
      ++at;
      continue;
    }
    const char escaped = text[++at];
    if (const char16_t control = ControlEscape(escaped); control != 0) {
      units.push_back(control);
      ++at;
    } else if (escaped == 'x' && at + 1 < text.size() && HexDigitValue(text[at + 1]) >= 0) {
      unsigned value = 0;
      std::size_t digits = 0;
      // Four digits at most keep the value within one unit: \x12345 gives 0x1234, then a plain 5.
      for (++at; digits < 4 && at < text.size() && HexDigitValue(text[at]) >= 0; ++at, ++digits) {
        value = value * 16 + static_cast<unsigned>(HexDigitValue(text[at]));
      }
      units.push_back(static_cast<char16_t>(value));
    } else if (escaped >= '0' && escaped <= '7') {
      // `at` is already on the first digit, so \101 gives 1 * 64 + 0 * 8 + 1 = 65, an A.
      unsigned value = 0;
      for (std::size_t digits = 0;
           digits < 3 && at < text.size() && text[at] >= '0' && text[at] <= '7'; ++at, ++digits) {
        value = value * 8 + static_cast<unsigned>(text[at] - '0');
      }
      units.push_back(static_cast<char16_t>(value));
    } else if (static_cast<unsigned char>(escaped) >= 0x80) {
      at += DecodeUtf8(text, at, units);
    } else {
      units.push_back(static_cast<char16_t>(escaped));
      ++at;
    }
  }
  // The units decoded so far stay in `units`.
  return std::string_view::npos;
}

bool AppendWineUnitsAsText(TextEncoding text, std::u16string_view units, std::string& out) {
  return AppendUtf16AsText(text, units, out, SurrogateUnits::EachAlone);
}

bool AppendWineNameAsText(TextEncoding text, std::u16string_view units, std::string& out) {
  bool lost = false;
  while (true) {
    const std::size_t nul = units.find(u'\0');
    // Without a NUL, `nul` is npos and substr takes all that is left.
    if (AppendWineUnitsAsText(text, units.substr(0, nul), out)) lost = true;
    if (nul == std::u16string_view::npos) return lost;
    out += '?';
    lost = true;
    units.remove_prefix(nul + 1);
  }
}

void AppendUtf16BytesAsText(TextEncoding text, std::string_view bytes, std::string& out) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    // The low byte comes first, so AC 20 gives 0x20AC; the unsigned casts prevent sign extension.
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  }
  (void)AppendWineUnitsAsText(text, units, out);
}

}  // namespace kalvoren
