#include "platform/utf8_decoder.h"

namespace kalvoren {

void AppendUtf16(char32_t code_point, std::u16string& units) {
  if (code_point < 0x10000) {
    units += static_cast<char16_t>(code_point);
    return;
  }
  const char32_t offset = code_point - 0x10000;
  units += static_cast<char16_t>(0xD800 + (offset >> 10));
  units += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
}

std::size_t Utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

void Utf8Decoder::Reset() {
  missing_ = 0;
  lowest_ = 0x80;
  highest_ = 0xBF;
}

// The ranges of the second byte after E0, ED, F0 and F4 are the ones that
// keep a sequence from being overlong, a surrogate or beyond U+10FFFF; every
// other continuation byte is 80 to BF. Checking each byte as it comes makes
// a cut-short sequence one U+FFFD, however many of its bytes were read.
Utf8Decoder::Step Utf8Decoder::Push(unsigned char byte) {
  if (missing_ != 0) {
    if (byte < lowest_ || byte > highest_) {
      Reset();
      return Step::CutShort;
    }
    code_point_ = (code_point_ << 6) | (byte & 0x3Fu);
    lowest_ = 0x80;
    highest_ = 0xBF;
    return --missing_ == 0 ? Step::Character : Step::Pending;
  }
  const std::size_t length = Utf8SequenceLength(byte);
  if (length == 0) return Step::Invalid;  // a continuation byte alone, C0, C1 or F5 to FF
  if (length == 1) {
    code_point_ = byte;
    return Step::Character;
  }
  static constexpr unsigned char kLeadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
  code_point_ = byte & kLeadBits[length];
  missing_ = static_cast<int>(length) - 1;
  if (byte == 0xE0) lowest_ = 0xA0;
  if (byte == 0xED) highest_ = 0x9F;
  if (byte == 0xF0) lowest_ = 0x90;
  if (byte == 0xF4) highest_ = 0x8F;
  return Step::Pending;
}

namespace {

// Widens the run of ASCII bytes that starts at `next` into `units` and
// returns where it ends. Blocks of a fixed size are widened in a loop
// without an early exit, which the compiler vectorizes, into a buffer that
// is appended in large pieces; the block that holds the run's end is done
// again byte by byte.
const unsigned char* WidenAscii(const unsigned char* next, const unsigned char* end,
                                std::u16string& units) {
  constexpr std::size_t kBlock = 64;
  constexpr std::size_t kBuffer = 16 * kBlock;
  char16_t wide[kBuffer];
  std::size_t used = 0;
  while (true) {
    if (used == kBuffer) {
      units.append(wide, used);
      used = 0;
    }
    if (end - next < static_cast<std::ptrdiff_t>(kBlock)) break;
    unsigned char beyond_ascii = 0;
    for (std::size_t i = 0; i < kBlock; ++i) {
      wide[used + i] = next[i];
      beyond_ascii |= next[i];
    }
    if (beyond_ascii >= 0x80) break;
    used += kBlock;
    next += kBlock;
  }
  // Less than a block is left, or one that holds the run's end: both fit the
  // buffer after a flush.
  units.append(wide, used);
  used = 0;
  while (next != end && *next < 0x80) wide[used++] = *next++;
  units.append(wide, used);
  return next;
}

}  // namespace

void Utf8Decoder::Feed(std::string_view bytes, std::u16string& units) {
  const auto* next = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* const end = next + bytes.size();
  units.reserve(units.size() + bytes.size());
  while (next != end) {
    // Almost all of a REG file is ASCII: runs of it are widened without the
    // sequence checks.
    if (missing_ == 0 && *next < 0x80) {
      next = WidenAscii(next, end, units);
      continue;
    }
    switch (Push(*next)) {
      case Step::Pending: break;
      case Step::Character: AppendUtf16(code_point_, units); break;
      case Step::Invalid: units += kReplacementCharacter; break;
      case Step::CutShort:
        units += kReplacementCharacter;
        continue;  // the same byte again, now starting afresh
    }
    ++next;
  }
}

void Utf8Decoder::Finish(std::u16string& units) {
  if (missing_ != 0) units += kReplacementCharacter;
  Reset();
}

Utf8Character DecodeUtf8At(std::string_view text, std::size_t at) {
  Utf8Decoder decoder;
  for (std::size_t i = at; i < text.size(); ++i) {
    switch (decoder.Push(static_cast<unsigned char>(text[i]))) {
      case Utf8Decoder::Step::Pending: break;
      case Utf8Decoder::Step::Character: return {decoder.CodePoint(), i - at + 1, true};
      case Utf8Decoder::Step::Invalid: return {kReplacementCharacter, 1, false};
      case Utf8Decoder::Step::CutShort: return {kReplacementCharacter, i - at, false};
    }
  }
  return {kReplacementCharacter, text.size() - at, false};  // cut short by the end
}

}  // namespace kalvoren
