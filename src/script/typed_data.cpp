#include "script/typed_data.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/text.h"

namespace kalvoren {
namespace {

// Where the first NUL character starts, or npos; `unit` is its size.
std::size_t FirstNul(std::string_view data, std::size_t unit) {
  if (unit == 1) return data.find('\0');
  for (std::size_t at = 0; at + 2 <= data.size(); at += 2) {
    if ((data[at] | data[at + 1]) == 0) return at;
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
      // The data's units are little-endian, as the host's.
      static_assert(std::endian::native == std::endian::little);
      std::u16string units(characters.size() / 2, u'\0');
      std::memcpy(units.data(), characters.data(), characters.size());
      decoded.lost = AppendUtf16AsText(text, units, decoded.text);
      break;
    }
  }
  return decoded;
}

namespace {

// Appends the UTF-16LE form of code-page text. ASCII bytes, nearly all of
// such data, are widened here; each run of other bytes goes to the code page
// whole, with the byte after a lead byte, so that no character is cut.
void AppendAnsiAsUtf16Bytes(std::string_view ansi, std::string& bytes) {
  static_assert(std::endian::native == std::endian::little);
  const std::size_t start = bytes.size();
  bytes.resize(start + 2 * ansi.size());  // a unit per byte, as code pages have it
  char* next = bytes.data() + start;
  std::u16string units;
  for (std::size_t at = 0; at < ansi.size();) {
    // Eight ASCII bytes at a time: each byte then a zero byte.
    std::uint64_t eight;
    if (ansi.size() - at >= sizeof eight) {
      std::memcpy(&eight, ansi.data() + at, sizeof eight);
      if ((eight & 0x8080808080808080) == 0) {
        for (std::size_t i = 0; i < sizeof eight; ++i) {
          next[2 * i] = static_cast<char>(eight >> (8 * i));
          next[2 * i + 1] = '\0';
        }
        next += 2 * sizeof eight;
        at += sizeof eight;
        continue;
      }
    }
    const auto byte = static_cast<unsigned char>(ansi[at]);
    if (byte < 0x80) {
      next[0] = static_cast<char>(byte);
      next[1] = '\0';
      next += 2;
      ++at;
      continue;
    }
    const std::size_t run = at;
    while (at < ansi.size() && static_cast<unsigned char>(ansi[at]) >= 0x80) {
      at += IsAnsiLeadByte(static_cast<unsigned char>(ansi[at])) && at + 1 < ansi.size()
                ? std::size_t{2}
                : std::size_t{1};
    }
    units.clear();
    AppendAnsiAsUtf16(ansi.substr(run, at - run), units);
    if (units.size() > at - run) {  // more units than bytes: room for them
      const std::size_t used = static_cast<std::size_t>(next - bytes.data());
      bytes.resize(bytes.size() + 2 * (units.size() - (at - run)));
      next = bytes.data() + used;
    }
    for (const char16_t unit : units) {
      next[0] = static_cast<char>(unit & 0xFF);
      next[1] = static_cast<char>(unit >> 8);
      next += 2;
    }
  }
  bytes.resize(static_cast<std::size_t>(next - bytes.data()));
}

}  // namespace

bool MultiStringBytes(std::string_view data, DataText encoding, std::string& bytes) {
  bytes.clear();
  switch (encoding) {
    case DataText::Utf16:
      if (data.size() % 2 != 0) return false;
      bytes.assign(data);
      break;
    case DataText::Ansi: AppendAnsiAsUtf16Bytes(data, bytes); break;
    case DataText::Utf8:
      for (const char16_t unit : Utf8ToUtf16(data)) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
      }
      break;
  }
  return bytes.size() >= 4 && bytes.find_first_not_of('\0', bytes.size() - 4) == std::string::npos;
}

std::optional<std::string> MultiStringBytes(std::string_view data, DataText encoding) {
  std::string bytes;
  if (!MultiStringBytes(data, encoding, bytes)) return std::nullopt;
  return bytes;
}

bool IsTextType(std::uint32_t type) {
  return type == 1 || type == 2 || type == 7;
}

void EditorStoredData(std::uint32_t type, std::string_view data, DataText encoding,
                      std::string& stored) {
  if (!IsTextType(type)) {
    stored.assign(data);
    return;
  }
  stored.clear();
  switch (encoding) {
    case DataText::Utf16: stored.assign(data); break;
    case DataText::Ansi: AppendAnsiAsUtf16Bytes(data, stored); break;
    case DataText::Utf8:
      for (const char16_t unit : Utf8ToUtf16(data)) {
        stored += static_cast<char>(unit & 0xFF);
        stored += static_cast<char>(unit >> 8);
      }
      break;
  }
  // The editor ends text data with a NUL when it has none; an odd last byte
  // makes no unit to look at.
  const std::size_t size = stored.size();
  if (size >= 2 && size % 2 == 0 && (stored[size - 2] | stored[size - 1]) != 0) {
    stored.append(2, '\0');
  }
}

bool IsTerminatedText(std::string_view stored) {
  if (stored.size() < 2 || stored.size() % 2 != 0) return false;
  const std::size_t nul = FirstNul(stored, 2);
  return nul == stored.size() - 2;
}

bool IsCommandMultiString(std::string_view stored) {
  return stored.size() >= 4 && stored.size() % 2 == 0 &&
         stored.find_first_not_of('\0', stored.size() - 4) == std::string_view::npos;
}

bool HoldsAsciiUnitsOnly(std::string_view stored) {
  for (std::size_t at = 0; at + 2 <= stored.size(); at += 2) {
    if (static_cast<unsigned char>(stored[at]) >= 0x80 || stored[at + 1] != '\0') return false;
  }
  return true;
}

bool AnsiFormOf(std::string_view stored, std::string& ansi) {
  std::u16string units(stored.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(stored[2 * i]) |
                                     static_cast<unsigned char>(stored[2 * i + 1]) << 8);
  }
  ansi.clear();
  return AppendUtf16AsText(TextEncoding::Ansi, units, ansi);
}

void WidenBytes(std::string_view bytes, std::string& units) {
  units.clear();
  units.reserve(2 * bytes.size());
  for (const char byte : bytes) {
    units += byte;
    units += '\0';
  }
}

}  // namespace kalvoren
