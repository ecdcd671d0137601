#include "regfile/reading/utf16_decoder.h"

#include <bit>
#include <cstring>

#include "platform/text.h"

namespace kalvoren {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Units tried at once on the fast path: enough that the loop's setup
// vanishes, few enough that a block with one other character costs little
// when it is done again unit by unit.
constexpr std::size_t kBlock = 64;

inline bool IsHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
inline bool IsLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// True for a unit that narrows to the byte of the same value on its own:
// ASCII, but no NUL.
inline bool IsPlain(char16_t unit) {
  return unit != 0 && unit < 0x80;
}

// The unit that starts at `bytes`, little-endian. On a little-endian machine
// it is one 16-bit load, which lets the compiler vectorize the loops below.
inline char16_t LoadLittleEndian(const unsigned char* bytes) {
  if constexpr (std::endian::native == std::endian::little) {
    char16_t unit;
    std::memcpy(&unit, bytes, sizeof unit);
    return unit;
  } else {
    return static_cast<char16_t>(bytes[0] | (bytes[1] << 8));
  }
}

// Writes the low bytes of the kBlock units `load` reads to `out`; true when
// every unit is plain, so that `out` holds their text in the code page and
// in UTF-8 alike. A unit is plain when `unit | (unit - 1)` has no bit above
// the low seven: that is false for 0 (all bits) and for 0x80 and up. No early
// exit and one sum: the compiler vectorizes the loop.
template <typename Load>
inline bool NarrowUnits(const Load& load, char* out) {
  char16_t beyond = 0;
  for (std::size_t i = 0; i < kBlock; ++i) {
    const char16_t unit = load(i);
    out[i] = static_cast<char>(unit);
    beyond = static_cast<char16_t>(beyond | unit | static_cast<char16_t>(unit - 1));
  }
  return (beyond & 0xFF80) == 0;
}

// The units of a UTF-16LE file, two bytes each.
struct LittleEndianBytes {
  const unsigned char* bytes;

  char16_t operator[](std::size_t at) const { return LoadLittleEndian(bytes + 2 * at); }
  bool NarrowBlock(std::size_t at, char* out) const {
    const unsigned char* const block = bytes + 2 * at;
    return NarrowUnits([block](std::size_t i) { return LoadLittleEndian(block + 2 * i); }, out);
  }
};

// Units decoded elsewhere, as they are.
struct DecodedUnits {
  const char16_t* units;

  char16_t operator[](std::size_t at) const { return units[at]; }
  bool NarrowBlock(std::size_t at, char* out) const {
    const char16_t* const block = units + at;
    return NarrowUnits([block](std::size_t i) { return block[i]; }, out);
  }
};

}  // namespace

// The text of one call is gathered in a fixed buffer and appended to the
// caller's string in large pieces: the string never grows by a zero-filled
// resize that the decoder would then overwrite.
class Utf16Decoder::Output {
 public:
  explicit Output(std::string& text) : text_(text), start_(text.size()) {}

  // Where the next `count` bytes (at most kSize) go.
  char* Room(std::size_t count) {
    if (kSize - used_ < count) Flush();
    return bytes_ + used_;
  }
  // The `count` bytes at Room are part of the text.
  void Commit(std::size_t count) { used_ += count; }
  void Put(std::string_view bytes) {
    bytes.copy(Room(bytes.size()), bytes.size());
    Commit(bytes.size());
  }
  // Where the next byte falls in the call's text.
  [[nodiscard]] std::size_t Offset() const { return text_.size() - start_ + used_; }
  // Appends what the buffer holds to the caller's text.
  void Close() { Flush(); }

 private:
  static constexpr std::size_t kSize = 8192;

  void Flush() {
    text_.append(bytes_, used_);
    used_ = 0;
  }

  std::string& text_;
  std::size_t start_;
  std::size_t used_ = 0;
  char bytes_[kSize];
};

// Nearly all of a REG file is ASCII: a block of units that is all ASCII,
// with no NUL among them and no surrogate waiting for its partner, is
// narrowed whole, as every unit below 0x80 is the byte of the same value in
// the code page and in UTF-8. Any other block is done again unit by unit.
template <typename Source>
void Utf16Decoder::Decode(const Source& source, std::size_t count, Output& out) {
  const bool ascii_is_itself = text_ == TextEncoding::Utf8 || forms_->AsciiIsItself();
  std::size_t at = 0;
  while (at < count && !ended_) {
    if (count - at < kBlock || high_ != 0 || !ascii_is_itself) {
      Unit(source[at++], out);
      continue;
    }
    if (source.NarrowBlock(at, out.Room(kBlock))) {
      out.Commit(kBlock);
      at += kBlock;
      continue;
    }
    // The units before the first other one are narrowed already; that one is
    // settled alone, and the blocks go on right after it.
    std::size_t plain = 0;
    while (IsPlain(source[at + plain])) ++plain;
    out.Commit(plain);
    at += plain;
    Unit(source[at++], out);
  }
}

// Surrogates are settled here, before the run's text sees the units: a pair
// goes on whole, even when a piece ended between its halves, and a lone
// surrogate becomes U+FFFD.
void Utf16Decoder::Unit(char16_t unit, Output& out) {
  if (high_ != 0) {
    const char16_t high = high_;
    high_ = 0;
    if (IsLowSurrogate(unit)) {  // the partner of the pending high surrogate
      WritePair(high, unit, out);
      return;
    }
    Write(kReplacement, out);
  }
  if (unit == 0) {
    ended_ = true;
  } else if (IsHighSurrogate(unit)) {
    high_ = unit;
  } else {
    Write(IsLowSurrogate(unit) ? kReplacement : unit, out);
  }
}

void Utf16Decoder::Write(char16_t unit, Output& out) {
  if (text_ == TextEncoding::Utf8) {
    out.Commit(EncodeUtf8(unit, out.Room(4)));
  } else if (unit < 0x80 && forms_->AsciiIsItself()) {
    *out.Room(1) = static_cast<char>(unit);
    out.Commit(1);
  } else {
    const AnsiUnitForms::Form form = forms_->Of(unit);
    if (form.lost) Lose(out);
    out.Put(form.bytes);
  }
}

void Utf16Decoder::WritePair(char16_t high, char16_t low, Output& out) {
  if (text_ == TextEncoding::Utf8) {
    const char32_t c = 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (low - 0xDC00);
    out.Commit(EncodeUtf8(c, out.Room(4)));
  } else {
    Lose(out);  // the code page has no character outside the first plane
    out.Put("?");
  }
}

void Utf16Decoder::Lose(const Output& out) {
  lost_ = true;
  lost_at_.push_back(out.Offset());
}

void Utf16Decoder::Feed(std::string_view bytes, std::string& text) {
  lost_at_.clear();
  if (ended_ || bytes.empty()) return;
  Output out(text);
  const auto* next = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t size = bytes.size();
  if (odd_byte_ >= 0) {
    Unit(static_cast<char16_t>(odd_byte_ | (*next << 8)), out);
    odd_byte_ = -1;
    ++next;
    --size;
  }
  if (!ended_) Decode(LittleEndianBytes{next}, size / 2, out);
  if (size % 2 != 0 && !ended_) odd_byte_ = next[size - 1];
  out.Close();
}

void Utf16Decoder::FeedUnits(std::u16string_view units, std::string& text) {
  lost_at_.clear();
  if (ended_ || units.empty()) return;
  Output out(text);
  Decode(DecodedUnits{units.data()}, units.size(), out);
  out.Close();
}

void Utf16Decoder::Finish(std::string& text) {
  lost_at_.clear();
  dropped_odd_byte_ = odd_byte_ >= 0 && !ended_;
  odd_byte_ = -1;
  if (high_ == 0 || ended_) return;
  high_ = 0;
  Output out(text);
  Write(kReplacement, out);
  out.Close();
}

}  // namespace kalvoren
