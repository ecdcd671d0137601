#include "regfile/utf16_decoder.h"

#include "platform/text.h"

namespace kalvoren {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

inline bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
inline bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

// Surrogates are settled here, before the code page sees the units: the code
// page has no character for any of them, and a pair must stay one character.
void Utf16Decoder::Unit(char16_t unit) {
  if (high_ != 0) {
    high_ = 0;
    units_.push_back(kReplacement);
    if (IsLowSurrogate(unit)) return;  // the partner of the pending high surrogate
  }
  if (unit == 0) {
    ended_ = true;
  } else if (IsHighSurrogate(unit)) {
    high_ = unit;
  } else {
    units_.push_back(IsLowSurrogate(unit) ? kReplacement : unit);
  }
}

void Utf16Decoder::Flush(std::string& out) {
  if (units_.empty()) return;
  if (AppendUtf16AsAnsi(units_.data(), units_.size(), out)) lost_ = true;
  units_.clear();
}

void Utf16Decoder::Feed(std::string_view bytes, std::string& out) {
  if (ended_ || bytes.empty()) return;
  const auto* next = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* const end = next + bytes.size();
  units_.reserve(bytes.size() / 2 + 2);
  if (odd_byte_ >= 0) {
    Unit(static_cast<char16_t>(odd_byte_ | (*next++ << 8)));
    odd_byte_ = -1;
  }
  while (end - next >= 2 && !ended_) {
    const auto unit = static_cast<char16_t>(next[0] | (next[1] << 8));
    next += 2;
    if (unit < 0xD800 && unit != 0 && high_ == 0) {
      units_.push_back(unit);  // the common case, without the surrogate checks
    } else {
      Unit(unit);
    }
  }
  if (next != end && !ended_) odd_byte_ = *next;
  Flush(out);
}

void Utf16Decoder::Finish(std::string& out) {
  if (high_ != 0 && !ended_) {
    high_ = 0;
    units_.push_back(kReplacement);
  }
  odd_byte_ = -1;
  Flush(out);
}

}  // namespace kalvoren
