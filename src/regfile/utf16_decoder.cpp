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

// The first unit beyond ASCII in `units` from `from` on, or units.size().
// Blocks of a fixed size are tested in a loop the compiler can vectorize;
// only the block that holds one is searched unit by unit.
std::size_t FindBeyondAscii(std::u16string_view units, std::size_t from) {
  constexpr std::size_t kBlock = 32;
  while (units.size() - from >= kBlock) {
    char16_t all = 0;
    for (std::size_t i = 0; i < kBlock; ++i) all |= units[from + i];
    if (all >= 0x80) break;
    from += kBlock;
  }
  while (from < units.size() && units[from] < 0x80) ++from;
  return from;
}

// The line breaks in `units` as the line cutter counts them: a CR, an LF,
// and a CR LF once; `before` is the unit before the first.
std::size_t CountLineBreaks(std::u16string_view units, char16_t before) {
  if (units.empty()) return 0;
  std::size_t breaks = units[0] == u'\r' || (units[0] == u'\n' && before != u'\r') ? 1 : 0;
  // Bitwise operators, no branches: the compiler can vectorize the loop.
  for (std::size_t i = 1; i < units.size(); ++i) {
    const unsigned cr = units[i] == u'\r';
    const unsigned lone_lf = (units[i] == u'\n') & (units[i - 1] != u'\r');
    breaks += cr | lone_lf;
  }
  return breaks;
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

// Only a piece that lost a character comes here. Only a unit beyond ASCII
// can be lost: each is narrowed alone (a surrogate pair together), and the
// line breaks before it give its line, counted as the line cutter breaks
// lines.
void Utf16Decoder::FindLostLines(std::u16string_view units, char16_t before) {
  std::size_t line = 0;
  std::size_t counted = 0;  // the line breaks before here are in `line`
  for (std::size_t at = FindBeyondAscii(units, 0); at < units.size();) {
    line += CountLineBreaks(units.substr(counted, at - counted),
                            counted == 0 ? before : units[counted - 1]);
    counted = at;
    const std::size_t length =
        IsHighSurrogate(units[at]) && at + 1 < units.size() && IsLowSurrogate(units[at + 1]) ? 2
                                                                                             : 1;
    scratch_.clear();
    if (AppendUtf16AsText(text_, units.substr(at, length), scratch_) &&
        (lost_lines_.empty() || lost_lines_.back() != line)) {
      lost_lines_.push_back(line);
    }
    at = FindBeyondAscii(units, at + length);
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
