// Strings are read and widened a piece at a time and hex data is decoded
// once into a buffer of its bytes (a third of its text), so the stored form
// of a long value is never held whole.
#include "capture/stored_value.h"

#include "regfile/reading/hex_data.h"
#include "script/text_search.h"

namespace kalvoren {
namespace {

constexpr std::uint32_t kStringType = 1;
constexpr std::uint32_t kExpandStringType = 2;
constexpr std::uint32_t kDwordType = 4;
constexpr std::uint32_t kMultiStringType = 7;

// Text read at a time, in bytes of REG text.
constexpr std::size_t kPiece = 4096;

bool HoldsText(std::uint32_t type) {
  return type == kStringType || type == kExpandStringType || type == kMultiStringType;
}

// Typed text as the editor stores it, a NUL character added when the data
// does not end with one.
void StoreTypedText(std::string_view bytes, DataText typed_text, StoredBytesSink& sink) {
  if (bytes.empty()) return;
  switch (typed_text) {
    case DataText::Utf16: {
      sink.Bytes(bytes);
      // Data of an odd length has no last character to look at.
      const std::size_t size = bytes.size();
      if (size % 2 == 0 && (bytes[size - 2] != 0 || bytes[size - 1] != 0)) {
        sink.Bytes(std::string_view("\0\0", 2));
      }
      return;
    }
    case DataText::Ansi: FeedStoredAnsi(bytes, sink); break;
    case DataText::Utf8: FeedStoredUtf8(bytes, sink); break;
  }
  if (bytes.back() != 0) sink.Bytes(std::string_view("\0\0", 2));
}

}  // namespace

void AppendRegTextCharacters(std::string_view text, TextEncoding encoding, std::string& out) {
  std::size_t copied = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] != '\\') {
      at += CharacterLength(text, at, encoding);
      continue;
    }
    out.append(text, copied, at - copied);
    const char next = at + 1 < text.size() ? text[at + 1] : '\0';
    // The character after the backslash is read as if it stood alone, so
    // "\\" and "\"" keep the character and only "\n" and "\r" become others.
    if (next == 'n') {
      out += '\n';
      at += 2;
    } else if (next == 'r') {
      out += '\r';
      at += 2;
    } else if (next == '\\' || next == '"') {
      out += next;
      at += 2;
    } else {
      ++at;
    }
    copied = at;
  }
  out.append(text, copied, text.size() - copied);
}

std::optional<std::uint32_t> StoreValue(const RegValue& value, DataText typed_text,
                                        TextEncoding encoding, StoredBytesSink& sink) {
  switch (value.kind) {
    case RegValueKind::Delete: return std::nullopt;
    case RegValueKind::Dword: {
      const char bytes[4] = {static_cast<char>(value.number & 0xFF),
                             static_cast<char>(value.number >> 8 & 0xFF),
                             static_cast<char>(value.number >> 16 & 0xFF),
                             static_cast<char>(value.number >> 24 & 0xFF)};
      sink.Bytes(std::string_view(bytes, 4));
      return kDwordType;
    }
    case RegValueKind::String: {
      std::string characters;
      for (std::size_t at = 0; at < value.text.size();) {
        // A piece ends on a character that is no backslash, so that no
        // escape is cut in two.
        std::size_t end = at;
        while (end < value.text.size() && (end - at < kPiece || value.text[end - 1] == '\\')) {
          end += CharacterLength(value.text, end, encoding);
        }
        if (end > value.text.size()) end = value.text.size();
        characters.clear();
        AppendRegTextCharacters(value.text.substr(at, end - at), encoding, characters);
        FeedStoredText(characters, encoding, sink);
        at = end;
      }
      sink.Bytes(std::string_view("\0\0", 2));
      return kStringType;
    }
    case RegValueKind::Hex: break;
  }
  std::string bytes;
  if (!HexDataBytes(value.text, bytes)) return std::nullopt;
  if (HoldsText(value.number)) {
    StoreTypedText(bytes, typed_text, sink);
  } else {
    sink.Bytes(bytes);
  }
  return value.number;
}

std::optional<StoredValue> StoredValueOf(const RegValue& value, DataText typed_text,
                                         TextEncoding encoding) {
  StoredBytesCollector collector;
  const std::optional<std::uint32_t> type = StoreValue(value, typed_text, encoding, collector);
  if (!type) return std::nullopt;
  return StoredValue{*type, collector.Collected()};
}

std::optional<StoredDigest> StoredDigestOf(const RegValue& value, DataText typed_text,
                                           TextEncoding encoding) {
  StoredDigestSink digest;
  const std::optional<std::uint32_t> type = StoreValue(value, typed_text, encoding, digest);
  if (!type) return std::nullopt;
  return digest.Finish(*type);
}

}  // namespace kalvoren
