#include "regfile/utf16_decoder.h"

#include "platform/text.h"

namespace kalvoren {
namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr char16_t kByteOrderMark = 0xFEFF;

inline bool IsHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
inline bool IsLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Decodes `count` little-endian units into `units` and tells whether all of
// them are plain characters, neither a NUL, a surrogate nor a byte order
// mark. The loop has no early exit, so the compiler can vectorize it; almost
// every piece of a REG file is plain, and the rare other one is decoded again
// unit by unit.
bool DecodePlainUnits(const unsigned char* bytes, std::size_t count, char16_t* units) {
  unsigned special = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const auto unit = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    units[i] = unit;
    special |= static_cast<unsigned>(unit == 0) | static_cast<unsigned>((unit & 0xF800) == 0xD800) |
               static_cast<unsigned>(unit == kByteOrderMark);
  }
  return special == 0;
}

}  // namespace

// Surrogates are settled here, before the run's text sees the units: a pair
// goes on whole, even when a piece ended between its halves, and a lone
// surrogate becomes U+FFFD.
char16_t* Utf16Decoder::Unit(char16_t unit, char16_t* out) {
  if (high_ != 0) {
    const char16_t high = high_;
    high_ = 0;
    if (IsLowSurrogate(unit)) {  // the partner of the pending high surrogate
      *out++ = high;
      *out++ = unit;
      return out;
    }
    *out++ = kReplacement;
  }
  if (unit == 0) {
    ended_ = true;
  } else if (unit == kByteOrderMark && AtLineStart(out)) {
    // dropped
  } else if (IsHighSurrogate(unit)) {
    high_ = unit;
  } else {
    *out++ = IsLowSurrogate(unit) ? kReplacement : unit;
  }
  return out;
}

bool Utf16Decoder::AtLineStart(const char16_t* out) const {
  const char16_t last = out != units_.data() ? out[-1] : last_;
  return last == u'\n' || last == u'\r';
}

void Utf16Decoder::Flush(const char16_t* end, std::string& out) {
  lost_lines_.clear();
  const auto count = static_cast<std::size_t>(end - units_.data());
  if (count == 0) return;
  const char16_t before = last_;
  last_ = units_[count - 1];
  const std::u16string_view units(units_.data(), count);
  if (AppendUtf16AsText(text_, units, out)) {
    lost_ = true;
    FindLostLines(units, before);
  }
}

// Only a piece that lost a character comes here, so the whole piece is
// narrowed once more, line by line; lines break as the line cutter breaks
// them, an LF right after a CR being part of the same break.
void Utf16Decoder::FindLostLines(std::u16string_view units, char16_t before) {
  std::size_t line = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= units.size(); ++i) {
    const bool breaks = i < units.size() && (units[i] == u'\r' || units[i] == u'\n');
    if (i < units.size() && !breaks) continue;
    if (i > start) {
      scratch_.clear();
      if (AppendUtf16AsText(text_, units.substr(start, i - start), scratch_)) {
        lost_lines_.push_back(line);
      }
    }
    if (breaks) {
      const char16_t previous = i > 0 ? units[i - 1] : before;
      if (units[i] == u'\r' || previous != u'\r') ++line;
    }
    start = i + 1;
  }
}

void Utf16Decoder::Feed(std::string_view bytes, std::string& out) {
  lost_lines_.clear();
  if (ended_ || bytes.empty()) return;
  const auto* next = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* const end = next + bytes.size();
  // Each unit gives at most one unit, and a pending high surrogate one more.
  if (units_.size() < bytes.size() / 2 + 2) units_.resize(bytes.size() / 2 + 2);
  char16_t* units = units_.data();
  if (odd_byte_ >= 0) {
    units = Unit(static_cast<char16_t>(odd_byte_ | (*next++ << 8)), units);
    odd_byte_ = -1;
  }
  const auto whole_units = static_cast<std::size_t>(end - next) / 2;
  if (!ended_ && high_ == 0 && DecodePlainUnits(next, whole_units, units)) {
    units += whole_units;
    next += 2 * whole_units;
  }
  while (end - next >= 2 && !ended_) {
    const auto unit = static_cast<char16_t>(next[0] | (next[1] << 8));
    next += 2;
    if (unit != 0 && unit < 0xD800 && high_ == 0) {
      *units++ = unit;  // the common case, without the surrogate checks
    } else {
      units = Unit(unit, units);
    }
  }
  if (next != end && !ended_) odd_byte_ = *next;
  Flush(units, out);
}

void Utf16Decoder::FeedUnits(std::u16string_view units, std::string& out) {
  lost_lines_.clear();
  if (ended_ || units.empty()) return;
  // A pending high surrogate may add one unit to those given.
  if (units_.size() < units.size() + 1) units_.resize(units.size() + 1);
  char16_t* settled = units_.data();
  for (std::size_t at = 0; at < units.size() && !ended_; ++at) {
    const char16_t unit = units[at];
    if (unit != 0 && unit < 0xD800 && high_ == 0) {
      *settled++ = unit;
    } else {
      settled = Unit(unit, settled);
    }
  }
  Flush(settled, out);
}

void Utf16Decoder::Finish(std::string& out) {
  lost_lines_.clear();
  odd_byte_ = -1;
  if (high_ == 0 || ended_) return;
  high_ = 0;
  if (units_.empty()) units_.resize(1);
  units_[0] = kReplacement;
  Flush(units_.data() + 1, out);
}

}  // namespace kalvoren
