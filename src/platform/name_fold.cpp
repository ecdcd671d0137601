// Folding on top of the code page's conversion to UTF-16: the same on every
// platform, as only the conversion differs.
#include "platform/name_fold.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "base/ascii_case.h"
#include "base/registry_upper.h"
#include "platform/utf8_decoder.h"

namespace kalvoren {
namespace {

unsigned char UpperAscii(unsigned char byte) {
  return static_cast<unsigned char>(byte -
                                    (static_cast<unsigned char>(byte - 'a') < 26 ? 0x20 : 0));
}

// Writes the UTF-8 of a unit's upper case; at most three bytes.
std::size_t EncodeUpper(char16_t unit, char* out) {
  return EncodeUtf8(RegistryUpper(unit), out);
}

// The folded form of each byte from 0x80 up of a single-byte code page.
struct HighByteForms {
  struct Form {
    char bytes[3];
    unsigned char size;
  };
  std::array<Form, 128> forms{};
  HighByteForms() {
    for (std::size_t byte = 0x80; byte < 0x100; ++byte) {
      const char ansi = static_cast<char>(byte);
      std::u16string units;
      AppendAnsiAsUtf16(std::string_view(&ansi, 1), units);
      Form& form = forms[byte - 0x80];
      if (units.size() != 1) {
        form.bytes[0] = ansi;  // no character of the code page: kept as it is
        form.size = 1;
        continue;
      }
      form.size = static_cast<unsigned char>(EncodeUpper(units[0], form.bytes));
    }
  }
};

const HighByteForms& SingleByteForms() {
  static const HighByteForms forms;
  return forms;
}

}  // namespace

void AppendFoldedName(TextEncoding text, std::string_view name, std::string& out) {
  // Room for the longest form: a unit takes at most three bytes of UTF-8,
  // and no character of either text is shorter than a third of that.
  const std::size_t start = out.size();
  out.resize(start + name.size() * 3);
  char* const folded = out.data() + start;
  const auto* const bytes = reinterpret_cast<const unsigned char*>(name.data());
  const std::size_t size = name.size();
  const bool single_byte = text == TextEncoding::Ansi && AnsiByteUpperTable() != nullptr;
  std::size_t at = 0;
  std::size_t used = 0;
  std::u16string units;  // a double-byte character, converted
  while (at < size) {
    // ASCII, most of any name: eight bytes at a time, then byte by byte.
    while (size - at >= sizeof(std::uint64_t)) {
      std::uint64_t word;
      std::memcpy(&word, bytes + at, sizeof word);
      if ((word & (kEachByte * 0x80)) != 0) break;
      word = UpperAsciiWord(word);
      std::memcpy(folded + used, &word, sizeof word);
      at += sizeof word;
      used += sizeof word;
    }
    while (at < size && bytes[at] < 0x80)
      folded[used++] = static_cast<char>(UpperAscii(bytes[at++]));
    if (at == size) break;
    if (single_byte) {
      const HighByteForms::Form& form = SingleByteForms().forms[bytes[at] - 0x80];
      std::memcpy(folded + used, form.bytes, form.size);
      used += form.size;
      ++at;
    } else if (text == TextEncoding::Ansi) {
      // A lead byte takes the byte after it, whatever it is.
      const std::size_t length = IsAnsiLeadByte(bytes[at]) && at + 1 < size ? 2 : 1;
      units.clear();
      AppendAnsiAsUtf16(name.substr(at, length), units);
      if (units.size() == 1) {
        used += EncodeUpper(units[0], folded + used);
      } else {
        std::memcpy(folded + used, bytes + at, length);
        used += length;
      }
      at += length;
    } else {
      const Utf8Character c = DecodeUtf8At(name, at);
      if (c.well_formed && c.code_point < 0x10000) {
        used += EncodeUpper(static_cast<char16_t>(c.code_point), folded + used);
      } else {
        std::memcpy(folded + used, bytes + at, c.length);
        used += c.length;
      }
      at += c.length;
    }
  }
  out.resize(start + used);
}

std::string FoldedName(TextEncoding text, std::string_view name) {
  std::string folded;
  AppendFoldedName(text, name, folded);
  return folded;
}

}  // namespace kalvoren
