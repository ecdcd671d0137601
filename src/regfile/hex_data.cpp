#include "regfile/hex_data.h"

#include <array>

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
// byte: every reader takes those in one step, four at a time where it can,
// and the rest item by item.
bool IsPlainByte(std::string_view data, std::size_t at) {
  return data.size() - at >= 3 && data[at + 2] == ',' && IsDigit(data[at]) && IsDigit(data[at + 1]);
}

constexpr std::size_t kRun = 4;  // bytes in a run of plain bytes

// Whether the kRun * 3 characters at `at` are plain bytes. The tests are
// joined without early exits, which leaves the compiler straight-line code.
bool IsPlainRun(std::string_view data, std::size_t at) {
  if (data.size() - at < kRun * 3) return false;
  const char* p = data.data() + at;
  bool plain = true;
  for (std::size_t i = 0; i < kRun; ++i) {
    plain &= IsDigit(p[3 * i]) & IsDigit(p[3 * i + 1]) & (p[3 * i + 2] == ',');
  }
  return plain;
}

// Calls `byte(first, second)` for each byte of data that HexDataSize
// accepted; `second` is 0 for a byte of one digit. In accepted data two
// adjacent digits belong to one item, and no item has three.
template <typename ByteFn>
void ForEachByte(std::string_view data, ByteFn byte) {
  std::size_t at = 0;
  while (at < data.size()) {
    if (IsPlainRun(data, at)) {
      for (std::size_t i = 0; i < kRun; ++i) byte(data[at + 3 * i], data[at + 3 * i + 1]);
      at += kRun * 3;
      continue;
    }
    if (IsPlainByte(data, at)) {
      byte(data[at], data[at + 1]);
      at += 3;
      continue;
    }
    if (!IsDigit(data[at])) {
      ++at;
      continue;
    }
    if (at + 1 < data.size() && IsDigit(data[at + 1])) {
      byte(data[at], data[at + 1]);
      at += 2;
    } else {
      byte(data[at], '\0');
      ++at;
    }
  }
}

}  // namespace

std::optional<std::size_t> HexDataSize(std::string_view data) {
  std::size_t size = 0;
  std::size_t at = 0;
  while (at < data.size()) {
    if (IsPlainRun(data, at)) {
      size += kRun;
      at += kRun * 3;
      continue;
    }
    if (IsPlainByte(data, at)) {
      ++size;
      at += 3;
      continue;
    }
    // One item: blanks, at most two digits, blanks, then a comma or the end.
    while (at < data.size() && IsBlank(data[at])) ++at;
    std::size_t digits = 0;
    while (at < data.size() && IsDigit(data[at])) {
      ++digits;
      ++at;
    }
    if (digits > 2) return std::nullopt;
    while (at < data.size() && IsBlank(data[at])) ++at;
    if (at < data.size()) {
      if (data[at] != ',') return std::nullopt;
      ++at;
    }
    if (digits > 0) ++size;
  }
  return size;
}

void AppendHexDataDigits(std::string_view data, std::size_t size, std::string& out) {
  const std::size_t start = out.size();
  out.resize(start + 2 * size);
  char* next = out.data() + start;
  ForEachByte(data, [&next](char first, char second) {
    if (second == '\0') {
      next[0] = '0';
      next[1] = first;
    } else {
      next[0] = first;
      next[1] = second;
    }
    next += 2;
  });
}

void HexDataBytes(std::string_view data, std::size_t size, std::string& bytes) {
  bytes.resize(size);
  char* next = bytes.data();
  ForEachByte(data, [&next](char first, char second) {
    const int value =
        second == '\0' ? DigitValue(first) : DigitValue(first) * 16 + DigitValue(second);
    *next++ = static_cast<char>(value);
  });
}

}  // namespace kalvoren
