#include "regfile/hex_data.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace kalvoren {
namespace {

// Each character's value as a hex digit, or -1.
constexpr std::array<signed char, 256> MakeDigitTable() {
  std::array<signed char, 256> table{};
  table.fill(-1);
  for (int d = 0; d < 10; ++d)
    table[static_cast<std::size_t>('0' + d)] = static_cast<signed char>(d);
  for (int d = 0; d < 6; ++d) {
    table[static_cast<std::size_t>('a' + d)] = static_cast<signed char>(10 + d);
    table[static_cast<std::size_t>('A' + d)] = static_cast<signed char>(10 + d);
  }
  return table;
}

constexpr std::array<signed char, 256> kDigit = MakeDigitTable();

int DigitValue(char c) {
  return kDigit[static_cast<unsigned char>(c)];
}

bool IsDigit(char c) {
  return DigitValue(c) >= 0;
}

bool IsBlank(char c) {
  return static_cast<unsigned char>(c - 1) < ' ';
}

// Most data is two digits and a comma, as the registry editor writes each
// byte. Eight such items, 24 characters, are read as three 64-bit words and
// checked and gathered with word arithmetic; the words are read in memory
// order, which both targets share.
static_assert(std::endian::native == std::endian::little);

constexpr std::size_t kBlockItems = 8;
constexpr std::size_t kBlockChars = 3 * kBlockItems;

constexpr std::uint64_t kEach = 0x0101010101010101;  // times a byte: that byte in every lane
constexpr std::uint64_t kHigh = kEach * 0x80;
constexpr std::uint64_t kCommas = kEach * ',';
// The lanes of each word that hold the commas of a block: characters 2, 5,
// 8, ... 23, three to a word and offset by one from word to word.
constexpr std::array<std::uint64_t, 3> kCommaLanes = {0x0000FF0000FF0000, 0x00FF0000FF0000FF,
                                                      0xFF0000FF0000FF00};

// The high bit of each lane of `w` that holds a hex digit. Correct only when
// no lane has its high bit set: then no sum carries into the next lane, and
// each sum's high bit says whether the lane reached the bound.
std::uint64_t DigitLanes(std::uint64_t w) {
  const std::uint64_t decimal = (w + kEach * (0x80 - '0')) & ~(w + kEach * (0x7F - '9'));
  const std::uint64_t lower = w | kEach * 0x20;  // "A"-"F" as "a"-"f", "0"-"9" unchanged
  const std::uint64_t letter = (lower + kEach * (0x80 - 'a')) & ~(lower + kEach * (0x7F - 'f'));
  return (decimal | letter) & kHigh;
}

// The 16 digits of the block at `p`, in text order in two words, when its 24
// characters are eight items of two digits and a comma.
bool ReadBlock(const char* p, std::uint64_t& first, std::uint64_t& second) {
  std::array<std::uint64_t, 3> w;
  std::memcpy(w.data(), p, sizeof w);
  std::uint64_t bad = (w[0] | w[1] | w[2]) & kHigh;
  for (std::size_t k = 0; k < w.size(); ++k) {
    bad |= (w[k] ^ kCommas) & kCommaLanes[k];
    bad |= ~DigitLanes(w[k]) & kHigh & ~kCommaLanes[k];
  }
  if (bad != 0) return false;
  // The pairs start at characters 0, 3, 6, ... 21; each moves to its place
  // in the digits, two lanes wide.
  first = (w[0] & 0xFFFF) | ((w[0] >> 8) & 0xFFFF0000) | ((w[0] >> 16) & 0xFFFF00000000) |
          ((w[1] << 40) & 0xFFFF000000000000);
  second = ((w[1] >> 32) & 0xFFFF) | ((w[1] >> 40) & 0xFF0000) | ((w[2] << 24) & 0xFF000000) |
           ((w[2] << 16) & 0xFFFF00000000) | ((w[2] << 8) & 0xFFFF000000000000);
  return true;
}

// The four bytes that the eight digits of `digits` (text order) spell, in
// their order in the low 32 bits. Every lane holds a hex digit: its low four
// bits are its value, plus nine for a letter, the only digits with 0x40.
std::uint32_t DigitsToBytes(std::uint64_t digits) {
  const std::uint64_t nibbles = (digits & kEach * 0x0F) + ((digits >> 6) & kEach) * 9;
  std::uint64_t bytes = ((nibbles << 4) | (nibbles >> 8)) & 0x00FF00FF00FF00FF;
  bytes = (bytes | (bytes >> 8)) & 0x0000FFFF0000FFFF;
  return static_cast<std::uint32_t>(bytes | (bytes >> 16));
}

// Reads `data` by the rules of hex data, handing each byte to `out`: a block
// of eight as its 16 digits with Block(first, second), any other with
// Item(high, low), a lone digit after a "0". False, part of it perhaps
// handed over, when it is no hex data.
template <typename Out>
bool ReadHexData(std::string_view data, Out& out) {
  const char* const p = data.data();
  const std::size_t n = data.size();
  std::size_t at = 0;
  // Blocks are tried until one fails; then items are read one at a time up to
  // the next item that is not plain (a continuation's blanks, a lone digit),
  // which usually ends the failed block, and blocks are tried again.
  bool try_blocks = true;
  while (at < n) {
    if (try_blocks) {
      std::uint64_t first = 0;
      std::uint64_t second = 0;
      if (n - at >= kBlockChars && ReadBlock(p + at, first, second)) {
        out.Block(first, second);
        at += kBlockChars;
        continue;
      }
      try_blocks = false;
    }
    if (n - at >= 3 && p[at + 2] == ',' && IsDigit(p[at]) && IsDigit(p[at + 1])) {
      out.Item(p[at], p[at + 1]);
      at += 3;
      continue;
    }
    // Any other item: blanks, at most two digits, blanks, then a comma or the end.
    try_blocks = true;
    while (at < n && IsBlank(p[at])) ++at;
    const std::size_t digits = at;
    while (at < n && IsDigit(p[at])) ++at;
    const std::size_t count = at - digits;
    if (count > 2) return false;
    while (at < n && IsBlank(p[at])) ++at;
    if (at < n) {
      if (p[at] != ',') return false;
      ++at;
    }
    if (count == 2) out.Item(p[digits], p[digits + 1]);
    if (count == 1) out.Item('0', p[digits]);
  }
  return true;
}

struct ByteCounter {
  std::size_t count = 0;
  void Block(std::uint64_t, std::uint64_t) { count += kBlockItems; }
  void Item(char, char) { ++count; }
};

struct DigitWriter {
  char* next;
  void Block(std::uint64_t first, std::uint64_t second) {
    std::memcpy(next, &first, sizeof first);
    std::memcpy(next + sizeof first, &second, sizeof second);
    next += 2 * kBlockItems;
  }
  void Item(char high, char low) {
    next[0] = high;
    next[1] = low;
    next += 2;
  }
};

struct ByteWriter {
  char* next;
  void Block(std::uint64_t first, std::uint64_t second) {
    const std::uint32_t low = DigitsToBytes(first);
    const std::uint32_t high = DigitsToBytes(second);
    std::memcpy(next, &low, sizeof low);
    std::memcpy(next + sizeof low, &high, sizeof high);
    next += kBlockItems;
  }
  void Item(char high, char low) {
    *next++ = static_cast<char>(DigitValue(high) * 16 + DigitValue(low));
  }
};

// An item takes at least one character and all but the last a comma too, so
// `size` characters hold at most this many bytes.
std::size_t MostBytes(std::size_t size) {
  return size / 2 + 1;
}

}  // namespace

std::optional<std::size_t> HexDataSize(std::string_view data) {
  ByteCounter counter;
  if (!ReadHexData(data, counter)) return std::nullopt;
  return counter.count;
}

void AppendHexDataDigits(std::string_view data, std::size_t size, std::string& out) {
  const std::size_t start = out.size();
  out.resize(start + 2 * size);
  DigitWriter writer{out.data() + start};
  static_cast<void>(ReadHexData(data, writer));
}

std::optional<std::size_t> AppendCheckedHexDataDigits(std::string_view data, std::string& out) {
  const std::size_t start = out.size();
  out.resize(start + 2 * MostBytes(data.size()));
  DigitWriter writer{out.data() + start};
  if (!ReadHexData(data, writer)) {
    out.resize(start);
    return std::nullopt;
  }
  const std::size_t digits = static_cast<std::size_t>(writer.next - (out.data() + start));
  out.resize(start + digits);
  return digits / 2;
}

std::optional<std::size_t> HexDataBytes(std::string_view data, std::string& bytes) {
  bytes.resize(MostBytes(data.size()));
  ByteWriter writer{bytes.data()};
  if (!ReadHexData(data, writer)) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(writer.next - bytes.data()));
  return bytes.size();
}

}  // namespace kalvoren
