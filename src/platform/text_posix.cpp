// Windows-1252, the code page of a western Windows, stands in for the active
// ANSI code page on POSIX. It is single-byte: no lead bytes.
#include <array>

#include "platform/text.h"

namespace kalvoren {
namespace {

constexpr std::array<unsigned char, 256> MakeUpperTable() {
  std::array<unsigned char, 256> table{};
  for (int i = 0; i < 256; ++i) table[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i);
  for (int c = 'a'; c <= 'z'; ++c)
    table[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c - 32);
  for (int c = 0xE0; c <= 0xFE; ++c) {
    if (c != 0xF7) table[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c - 32);
  }
  table[0x9A] = 0x8A;  // s caron
  table[0x9C] = 0x8C;  // oe
  table[0x9E] = 0x8E;  // z caron
  table[0xFF] = 0x9F;  // y diaeresis
  return table;
}

constexpr std::array<unsigned char, 256> kUpper = MakeUpperTable();

// The characters of 0x80 to 0x9F that are not the C1 control of that code.
// 0x81, 0x8D, 0x8F, 0x90 and 0x9D map to the controls of the same number, as
// in Windows' own table; 0x80 to 0x9F otherwise hold these.
constexpr std::array<char16_t, 32> kHighCodes{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The byte for a character outside ASCII, or 0 when the code page lacks it.
unsigned char EncodeHigh(char16_t unit) {
  if (unit >= 0xA0 && unit <= 0xFF) return static_cast<unsigned char>(unit);
  for (std::size_t i = 0; i < kHighCodes.size(); ++i) {
    if (kHighCodes[i] == unit) return static_cast<unsigned char>(0x80 + i);
  }
  return 0;
}

}  // namespace

void AnsiUpperCaseInPlace(std::string& text) {
  for (char& c : text) c = static_cast<char>(kUpper[static_cast<unsigned char>(c)]);
}

std::string AnsiUpperCase(std::string_view text) {
  std::string upper(text);
  AnsiUpperCaseInPlace(upper);
  return upper;
}

const std::array<unsigned char, 256>* AnsiByteUpperTable() {
  return &kUpper;
}

bool IsAnsiLeadByte(unsigned char) {
  return false;
}

bool IsAnsiUndefinedByte(unsigned char byte) {
  return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

bool AppendUtf16AsAnsi(const char16_t* units, std::size_t count, std::string& out) {
  bool lost = false;
  const std::size_t start = out.size();
  out.resize(start + count);
  char* const bytes = out.data() + start;
  const auto encode_each = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      if (units[i] < 0x80) {
        bytes[i] = static_cast<char>(units[i]);
        continue;
      }
      const unsigned char byte = EncodeHigh(units[i]);
      if (byte == 0) lost = true;
      bytes[i] = byte == 0 ? '?' : static_cast<char>(byte);
    }
  };
  // Text is almost all ASCII: each block of a fixed size is narrowed in a
  // loop the compiler vectorizes whole, and only a block that holds another
  // character is done again character by character, as is the short tail.
  constexpr std::size_t kBlock = 32;
  std::size_t done = 0;
  for (; count - done >= kBlock; done += kBlock) {
    char16_t above_ascii = 0;
    for (std::size_t i = 0; i < kBlock; ++i) {
      bytes[done + i] = static_cast<char>(units[done + i]);
      above_ascii |= units[done + i];
    }
    if (above_ascii >= 0x80) encode_each(done, done + kBlock);
  }
  encode_each(done, count);
  return lost;
}

namespace {

constexpr std::array<char16_t, 256> MakeWideTable() {
  std::array<char16_t, 256> table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    table[i] = i >= 0x80 && i < 0xA0 ? kHighCodes[i - 0x80] : static_cast<char16_t>(i);
  }
  return table;
}

constexpr std::array<char16_t, 256> kWide = MakeWideTable();

}  // namespace

void AppendAnsiAsUtf16(std::string_view ansi, std::u16string& out) {
  // Widened through a buffer appended in pieces: the string grows once a
  // piece, not once a character.
  constexpr std::size_t kPiece = 256;
  char16_t wide[kPiece];
  for (std::size_t done = 0; done < ansi.size(); done += kPiece) {
    const std::size_t count = ansi.size() - done < kPiece ? ansi.size() - done : kPiece;
    for (std::size_t i = 0; i < count; ++i) {
      wide[i] = kWide[static_cast<unsigned char>(ansi[done + i])];
    }
    out.append(wide, count);
  }
}

}  // namespace kalvoren
