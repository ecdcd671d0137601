// Text is widened in pieces of whole characters, each piece's units written
// as bytes into a buffer of a fixed size, so a value of any length costs the
// same small buffer.
#include "capture/stored_bytes.h"

#include "platform/utf8_decoder.h"
#include "script/text_search.h"

namespace kalvoren {
namespace {

// Text widened at a time, in bytes of the source.
constexpr std::size_t kPiece = 4096;

void FeedUnits(std::u16string_view units, StoredBytesSink& sink, std::string& bytes) {
  bytes.clear();
  for (const char16_t unit : units) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  sink.Bytes(bytes);
}

// The length of the start of `text` from `at`, at most about kPiece bytes,
// that ends on a character boundary.
std::size_t PieceEnd(std::string_view text, std::size_t at, TextEncoding encoding) {
  std::size_t end = at;
  while (end < text.size() && end - at < kPiece) end += CharacterLength(text, end, encoding);
  return end > text.size() ? text.size() : end;
}

}  // namespace

void FeedStoredText(std::string_view text, TextEncoding encoding, StoredBytesSink& sink) {
  if (encoding == TextEncoding::Utf8) {
    FeedStoredUtf8(text, sink);
    return;
  }
  FeedStoredAnsi(text, sink);
}

void FeedStoredAnsi(std::string_view ansi, StoredBytesSink& sink) {
  std::u16string units;
  std::string bytes;
  for (std::size_t at = 0; at < ansi.size();) {
    const std::size_t end = PieceEnd(ansi, at, TextEncoding::Ansi);
    units.clear();
    AppendAnsiAsUtf16(ansi.substr(at, end - at), units);
    FeedUnits(units, sink, bytes);
    at = end;
  }
}

void FeedStoredUtf8(std::string_view utf8, StoredBytesSink& sink) {
  // The decoder carries a sequence cut by a piece's end into the next.
  Utf8Decoder decoder;
  std::u16string units;
  std::string bytes;
  for (std::size_t at = 0; at < utf8.size(); at += kPiece) {
    units.clear();
    decoder.Feed(utf8.substr(at, kPiece), units);
    FeedUnits(units, sink, bytes);
  }
  units.clear();
  decoder.Finish(units);
  if (!units.empty()) FeedUnits(units, sink, bytes);
}

}  // namespace kalvoren
