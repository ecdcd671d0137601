#include "registry/wine_registry_text.h"

#include "base/hex_digits.h"
#include "platform/text.h"

namespace kalvoren {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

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
// length. A byte that opens no valid sequence stands for U+FFFD alone, so a
// stray byte never swallows the quote or bracket after it.
std::size_t DecodeUtf8(std::string_view text, std::size_t at, std::u16string& units) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  char32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  }
  if (length == 0 || at + length > text.size()) {
    units.push_back(kReplacement);
    return 1;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0u) != 0x80u) {
      units.push_back(kReplacement);
      return 1;
    }
    code = code << 6 | (next & 0x3Fu);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    units.push_back(kReplacement);
  } else if (code >= 0x10000) {
    code -= 0x10000;
    units.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
    units.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
  } else {
    units.push_back(static_cast<char16_t>(code));
  }
  return length;
}

}  // namespace

std::size_t DecodeWineString(std::string_view text, char end, std::u16string& units) {
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == end) return at + 1;
    if (static_cast<unsigned char>(c) >= 0x80) {
      at += DecodeUtf8(text, at, units);
      continue;
    }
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
      for (++at; digits < 4 && at < text.size() && HexDigitValue(text[at]) >= 0; ++at, ++digits) {
        value = value * 16 + static_cast<unsigned>(HexDigitValue(text[at]));
      }
      units.push_back(static_cast<char16_t>(value));
    } else if (escaped >= '0' && escaped <= '7') {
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
  return std::string_view::npos;
}

bool AppendWineUnitsAsText(TextEncoding text, std::u16string_view units, std::string& out) {
  return AppendUtf16AsText(text, units, out, SurrogateUnits::EachAlone);
}

bool AppendWineNameAsText(TextEncoding text, std::u16string_view units, std::string& out) {
  bool lost = false;
  while (true) {
    const std::size_t nul = units.find(u'\0');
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
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  }
  (void)AppendWineUnitsAsText(text, units, out);
}

}  // namespace kalvoren
