#include "regfile/reading/hex_data.h"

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

// Two characters read as one 16-bit number, the first in the low byte (see
// the note on memory order below).
std::uint16_t PairAt(const char* p) {
  std::uint16_t pair;
  std::memcpy(&pair, p, sizeof pair);
  return pair;
}

// For each pair of characters (PairAt): the byte they spell as two hex
// digits, or kNoByte. One look-up checks and decodes an item.
constexpr std::uint16_t kNoByte = 0x100;

constexpr std::array<std::uint16_t, 1 << 16> MakePairTable() {
  std::array<std::uint16_t, 1 << 16> table{};
  for (std::size_t pair = 0; pair < table.size(); ++pair) {
    const int high = kDigit[pair & 0xFF];
    const int low = kDigit[pair >> 8];
    table[pair] = high < 0 || low < 0 ? kNoByte : static_cast<std::uint16_t>(high * 16 + low);
  }
  return table;
}

// Made when the program starts (65 536 entries are more steps than every
// compiler allows a constant expression).
const std::array<std::uint16_t, 1 << 16> kPairByte = MakePairTable();

// Whether the item at `p` is plain: two digits and a comma, as the registry
// editor writes each byte.
bool IsPlainItem(const char* p) {
  return p[2] == ',' && kPairByte[PairAt(p)] != kNoByte;
}

// Most data is plain items, read eight at a time, 24 characters: the commas
// are tested first, three 64-bit words at once (a block cut by a
// continuation's blanks fails there), then the pairs with one look-up each,
// which the reader's output uses as it goes. The words are read in memory
// order, which both targets share.
static_assert(std::endian::native == std::endian::little);

constexpr std::size_t kBlockItems = 8;
constexpr std::size_t kBlockChars = 3 * kBlockItems;

bool HasBlockCommas(const char* p) {
  constexpr std::uint64_t kCommas = 0x2C2C2C2C2C2C2C2C;
  // The lanes of each word that hold a comma: characters 2, 5, 8, ... 23.
  std::uint64_t first;
  std::uint64_t second;
  std::uint64_t third;
  std::memcpy(&first, p, sizeof first);
  std::memcpy(&second, p + 8, sizeof second);
  std::memcpy(&third, p + 16, sizeof third);
  return (((first ^ kCommas) & 0x0000FF0000FF0000) | ((second ^ kCommas) & 0x00FF0000FF0000FF) |
          ((third ^ kCommas) & 0xFF0000FF0000FF00)) == 0;
}

// Calls `each(i, pair, byte)` for the eight pairs of the block at `p`, whose
// commas are in place; true when every pair is two digits. What `each` did
// with a pair that is not counts for nothing.
template <typename Each>
bool EachPairOfBlock(const char* p, Each each) {
  std::uint16_t bytes = 0;
  for (std::size_t i = 0; i < kBlockItems; ++i) {
    const std::uint16_t pair = PairAt(p + 3 * i);
    const std::uint16_t byte = kPairByte[pair];
    bytes |= byte;
    each(i, pair, byte);
  }
  return (bytes & kNoByte) == 0;
}

// Reads `data` by the rules of hex data, handing each byte to `out`: eight
// items that may be a block, their commas in place, with Block(p), which
// takes them when they are plain (see EachPairOfBlock) and may write up to
// eight items' worth past what it took before; any other item with
// Item(high, low), a lone digit after a "0". Gives back `out` as it ends, or
// nothing, part of the data perhaps handed over, when it is no hex data.
// `out` is a copy of the caller's, so that its pointer stays in a register,
// where the characters it writes could not change it.
template <typename Out>
std::optional<Out> ReadHexData(std::string_view data, Out out) {
  const char* const p = data.data();
  const std::size_t n = data.size();
  std::size_t at = 0;
  // Blocks are tried until one fails; then items are read one at a time up to
  // the next item that is not plain (a continuation's blanks, a lone digit),
  // which usually ends the failed block, and blocks are tried again.
  bool try_blocks = true;
  while (at < n) {
    if (try_blocks) {
      while (n - at >= kBlockChars && HasBlockCommas(p + at) && out.Block(p + at)) {
        at += kBlockChars;
      }
      try_blocks = false;
      if (at == n) break;
    }
    if (n - at >= 3 && IsPlainItem(p + at)) {
      out.Item(p[at], p[at + 1]);
      at += 3;
      continue;
    }
    // Any other item: blanks, at most two digits, blanks, then a comma or the end.
    // Mostly it is the first item of a continuation line, blanks and then a
    // plain item.
    try_blocks = true;
    while (at < n && IsBlank(p[at])) ++at;
    if (n - at >= 3 && IsPlainItem(p + at)) {
      out.Item(p[at], p[at + 1]);
      at += 3;
      continue;
    }
    const std::size_t digits = at;
    while (at < n && IsDigit(p[at])) ++at;
    const std::size_t count = at - digits;
    if (count > 2) return std::nullopt;
    while (at < n && IsBlank(p[at])) ++at;
    if (at < n) {
      if (p[at] != ',') return std::nullopt;
      ++at;
    }
    if (count == 2) out.Item(p[digits], p[digits + 1]);
    if (count == 1) out.Item('0', p[digits]);
  }
  return out;
}

struct ByteCounter {
  std::size_t count = 0;
  bool Block(const char* p) {
    if (!EachPairOfBlock(p, [](std::size_t, std::uint16_t, std::uint16_t) {})) return false;
    count += kBlockItems;
    return true;
  }
  void Item(char, char) { ++count; }
};

struct DigitWriter {
  char* next;
  bool Block(const char* p) {
    char* const digits = next;
    const auto copy = [digits](std::size_t i, std::uint16_t pair, std::uint16_t) {
      std::memcpy(digits + 2 * i, &pair, sizeof pair);
    };
    if (!EachPairOfBlock(p, copy)) return false;
    next += 2 * kBlockItems;
    return true;
  }
  void Item(char high, char low) {
    next[0] = high;
    next[1] = low;
    next += 2;
  }
};

struct ByteWriter {
  char* next;
  bool Block(const char* p) {
    char* const bytes = next;
    const auto store = [bytes](std::size_t i, std::uint16_t, std::uint16_t byte) {
      bytes[i] = static_cast<char>(byte);
    };
    if (!EachPairOfBlock(p, store)) return false;
    next += kBlockItems;
    return true;
  }
  void Item(char high, char low) {
    *next++ = static_cast<char>(DigitValue(high) * 16 + DigitValue(low));
  }
};

// An item takes at least one character and all but the last a comma too, so
// `size` characters hold at most this many bytes. A block's output, written
// before the block is known to be plain, then never passes this room: it
// starts at most one byte past half the characters read, and 24 of them
// remain.
std::size_t MostBytes(std::size_t size) {
  return size / 2 + 1;
}

}  // namespace

std::size_t CanonicalItemsPrefix(std::string_view text) {
  const char* const p = text.data();
  const std::size_t n = text.size();
  std::size_t at = 0;
  while (n - at >= kBlockChars && HasBlockCommas(p + at) &&
         EachPairOfBlock(p + at, [](std::size_t, std::uint16_t, std::uint16_t) {})) {
    at += kBlockChars;
  }
  while (n - at >= 3 && IsPlainItem(p + at)) at += 3;
  return at;
}

std::optional<std::size_t> HexDataSize(std::string_view data) {
  const std::optional<ByteCounter> counter = ReadHexData(data, ByteCounter{});
  if (!counter) return std::nullopt;
  return counter->count;
}

void AppendHexDataDigits(std::string_view data, std::size_t size, std::string& out) {
  // Room for one block's digits past the end, which a block that proves not
  // to be plain may write there.
  const std::size_t start = out.size();
  out.resize(start + 2 * size + 2 * kBlockItems);
  static_cast<void>(ReadHexData(data, DigitWriter{out.data() + start}));
  out.resize(start + 2 * size);
}

std::optional<std::size_t> AppendCheckedHexDataDigits(std::string_view data, std::string& out) {
  const std::size_t start = out.size();
  out.resize(start + 2 * MostBytes(data.size()));
  const std::optional<DigitWriter> writer = ReadHexData(data, DigitWriter{out.data() + start});
  if (!writer) {
    out.resize(start);
    return std::nullopt;
  }
  const std::size_t digits = static_cast<std::size_t>(writer->next - (out.data() + start));
  out.resize(start + digits);
  return digits / 2;
}

std::optional<std::size_t> HexDataBytes(std::string_view data, std::string& bytes) {
  bytes.resize(MostBytes(data.size()));
  const std::optional<ByteWriter> writer = ReadHexData(data, ByteWriter{bytes.data()});
  if (!writer) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(writer->next - bytes.data()));
  return bytes.size();
}

}  // namespace kalvoren
