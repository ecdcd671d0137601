#include "regfile/utf8_decoder.h"

namespace kalvoren {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

void AppendCodePoint(char32_t code_point, std::u16string& units) {
  if (code_point < 0x10000) {
    units += static_cast<char16_t>(code_point);
    return;
  }
  const char32_t offset = code_point - 0x10000;
  units += static_cast<char16_t>(0xD800 + (offset >> 10));
  units += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
}

}  // namespace

void Utf8Decoder::Reset() {
  missing_ = 0;
  lowest_ = 0x80;
  highest_ = 0xBF;
}

// The ranges of the second byte after E0, ED, F0 and F4 are the ones that
// keep a sequence from being overlong, a surrogate or beyond U+10FFFF; every
// other continuation byte is 80 to BF. Checking each byte as it comes makes
// a cut-short sequence one U+FFFD, however many of its bytes were read.
void Utf8Decoder::Byte(unsigned char byte, std::u16string& units) {
  if (missing_ != 0) {
    if (byte >= lowest_ && byte <= highest_) {
      code_point_ = (code_point_ << 6) | (byte & 0x3Fu);
      lowest_ = 0x80;
      highest_ = 0xBF;
      if (--missing_ == 0) AppendCodePoint(code_point_, units);
      return;
    }
    units += kReplacement;
    Reset();  // and the byte starts afresh
  }
  if (byte < 0x80) {
    units += static_cast<char16_t>(byte);
  } else if (byte >= 0xC2 && byte <= 0xDF) {
    code_point_ = byte & 0x1Fu;
    missing_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    code_point_ = byte & 0x0Fu;
    missing_ = 2;
    if (byte == 0xE0) lowest_ = 0xA0;
    if (byte == 0xED) highest_ = 0x9F;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    code_point_ = byte & 0x07u;
    missing_ = 3;
    if (byte == 0xF0) lowest_ = 0x90;
    if (byte == 0xF4) highest_ = 0x8F;
  } else {
    units += kReplacement;  // a continuation byte alone, C0, C1 or F5 to FF
  }
}

void Utf8Decoder::Feed(std::string_view bytes, std::u16string& units) {
  const auto* next = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* const end = next + bytes.size();
  units.reserve(units.size() + bytes.size());
  while (next != end) {
    // Almost all of a REG file is ASCII: runs of it are widened without the
    // sequence checks.
    if (missing_ == 0 && *next < 0x80) {
      const unsigned char* run = next;
      while (run != end && *run < 0x80) ++run;
      units.append(next, run);
      next = run;
      continue;
    }
    Byte(*next++, units);
  }
}

void Utf8Decoder::Finish(std::u16string& units) {
  if (missing_ != 0) units += kReplacement;
  Reset();
}

}  // namespace kalvoren
