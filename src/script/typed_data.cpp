#include "script/typed_data.h"

#include "platform/text.h"

namespace kalvoren {
namespace {

// Where the first NUL character starts, or npos; `unit` is its size.
std::size_t FirstNul(std::string_view data, std::size_t unit) {
  for (std::size_t at = 0; at + unit <= data.size(); at += unit) {
    if (data.substr(at, unit).find_first_not_of('\0') == std::string_view::npos) return at;
  }
  return std::string_view::npos;
}

}  // namespace

std::optional<DecodedText> StringDataText(std::string_view data, DataText encoding) {
  const std::size_t unit = encoding == DataText::Utf16 ? 2 : 1;
  if (data.size() % unit != 0) return std::nullopt;
  const std::size_t nul = FirstNul(data, unit);
  if (nul != std::string_view::npos &&
      data.find_first_not_of('\0', nul) != std::string_view::npos) {
    return std::nullopt;  // text after the terminating NUL
  }
  const std::string_view text = data.substr(0, nul);
  DecodedText decoded;
  if (encoding == DataText::Ansi) {
    decoded.text.assign(text);
    return decoded;
  }
  // The code page has no character for a surrogate: a pair, and a surrogate
  // without its partner, become one U+FFFD, which it then writes as "?".
  std::u16string units;
  units.reserve(text.size() / 2);
  bool surrogate = false;
  for (std::size_t at = 0; at < text.size(); at += 2) {
    const auto code = static_cast<char16_t>(static_cast<unsigned char>(text[at]) |
                                            static_cast<unsigned char>(text[at + 1]) << 8);
    const bool high = code >= 0xD800 && code <= 0xDBFF;
    const bool low = code >= 0xDC00 && code <= 0xDFFF;
    if (low && !units.empty() && units.back() == 0xFFFD && surrogate) {
      surrogate = false;  // the partner of the high surrogate just written
      continue;
    }
    surrogate = high;
    units += high || low ? char16_t{0xFFFD} : code;
  }
  decoded.lost = AppendUtf16AsAnsi(units.data(), units.size(), decoded.text);
  return decoded;
}

std::optional<std::string> MultiStringBytes(std::string_view data, DataText encoding) {
  std::string bytes;
  if (encoding == DataText::Utf16) {
    if (data.size() % 2 != 0) return std::nullopt;
    bytes.assign(data);
  } else {
    std::u16string units;
    AppendAnsiAsUtf16(data, units);
    bytes.reserve(units.size() * 2);
    for (const char16_t unit : units) {
      bytes += static_cast<char>(unit & 0xFF);
      bytes += static_cast<char>(unit >> 8);
    }
  }
  if (bytes.size() < 4 || bytes.find_first_not_of('\0', bytes.size() - 4) != std::string::npos) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace kalvoren
