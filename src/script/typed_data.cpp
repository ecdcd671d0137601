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

std::optional<DecodedText> StringDataText(std::string_view data, DataText encoding,
                                          TextEncoding text) {
  const std::size_t unit = encoding == DataText::Utf16 ? 2 : 1;
  if (data.size() % unit != 0) return std::nullopt;
  const std::size_t nul = FirstNul(data, unit);
  if (nul != std::string_view::npos &&
      data.find_first_not_of('\0', nul) != std::string_view::npos) {
    return std::nullopt;  // text after the terminating NUL
  }
  const std::string_view characters = data.substr(0, nul);
  DecodedText decoded;
  switch (encoding) {
    case DataText::Ansi: AppendAnsiAsText(text, characters, decoded.text); break;
    case DataText::Utf8: decoded.text.assign(characters); break;
    case DataText::Utf16: {
      std::u16string units;
      units.reserve(characters.size() / 2);
      for (std::size_t at = 0; at < characters.size(); at += 2) {
        units += static_cast<char16_t>(static_cast<unsigned char>(characters[at]) |
                                       static_cast<unsigned char>(characters[at + 1]) << 8);
      }
      decoded.lost = AppendUtf16AsText(text, units, decoded.text);
      break;
    }
  }
  return decoded;
}

std::optional<std::string> MultiStringBytes(std::string_view data, DataText encoding) {
  std::string bytes;
  if (encoding == DataText::Utf16) {
    if (data.size() % 2 != 0) return std::nullopt;
    bytes.assign(data);
  } else {
    std::u16string units = encoding == DataText::Utf8 ? Utf8ToUtf16(data) : std::u16string();
    if (encoding == DataText::Ansi) AppendAnsiAsUtf16(data, units);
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
