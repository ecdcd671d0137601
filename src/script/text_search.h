// The searches every replacement of the text rules is built on, and the one
// loop that replaces what they find. An occurrence begins on a character of
// the text, never on the second byte of a double-byte character; an empty
// pattern never matches.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace kalvoren {

// Eight bytes of text tested at once in a 64-bit word, in memory order: the
// scans skip the bytes that need no look of their own eight at a time.
namespace byte_word {

inline constexpr std::uint64_t kOnes = 0x0101010101010101;
inline constexpr std::uint64_t kHighBits = kOnes * 0x80;

// Whether the word tricks may be used: a byte's place in the word is found
// from its low bits, which hold the first byte on a little-endian machine.
inline constexpr bool kUsable = std::endian::native == std::endian::little;

[[nodiscard]] inline std::uint64_t Load(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The high bit of every byte below `limit` (at most 0x80) is set, and no
// other bit below the lowest of them: bits above it may be set for bytes
// that are not below `limit`, since the subtraction borrows from there on.
// So a word is free of such bytes exactly when the result is 0, and the
// lowest set bit marks the first of them. The same holds for several
// results ORed together.
[[nodiscard]] constexpr std::uint64_t BytesBelow(std::uint64_t word, unsigned char limit) {
  return (word - kOnes * limit) & ~word & kHighBits;
}
[[nodiscard]] constexpr std::uint64_t BytesEqual(std::uint64_t word, unsigned char byte) {
  return BytesBelow(word ^ (kOnes * byte), 1);
}
// The offset of the byte that the lowest set bit of a nonzero result marks.
[[nodiscard]] constexpr std::size_t FirstMarked(std::uint64_t bits) {
  return static_cast<std::size_t>(std::countr_zero(bits)) / 8;
}

}  // namespace byte_word

// The first `byte` in `text` from `from` on, or the text's size. Texts are
// short (names, values, paths), where a library call costs more than the
// search; the word loop keeps long texts fast too.
[[nodiscard]] inline std::size_t FindByte(std::string_view text, char byte, std::size_t from) {
  if constexpr (byte_word::kUsable) {
    while (from + 8 <= text.size()) {
      const std::uint64_t found = byte_word::BytesEqual(byte_word::Load(text.data() + from),
                                                        static_cast<unsigned char>(byte));
      if (found != 0) return from + byte_word::FirstMarked(found);
      from += 8;
    }
  }
  while (from < text.size() && text[from] != byte) ++from;
  return from;
}

// Bytes of the character that starts at `at` in the run's text: in the code
// page 2 for a lead byte followed by another byte, else 1; in UTF-8 the
// sequence's length. ASCII bytes are always 1, so ASCII text never asks.
[[nodiscard]] inline std::size_t CharacterLength(std::string_view text, std::size_t at,
                                                 TextEncoding encoding) {
  const auto byte = static_cast<unsigned char>(text[at]);
  return (byte & 0x80) == 0 ? 1 : TextCharacterLength(encoding, text, at);
}

// Searches `haystack` for `pattern` from `from`, which must be a character
// start of `characters`. `characters` tells where the characters begin and
// has the length of `haystack`; the two are the same text, or a text and its
// upper-case copy. Returns the position or npos.
[[nodiscard]] inline std::size_t FindOccurrence(std::string_view haystack,
                                                std::string_view characters,
                                                std::string_view pattern, std::size_t from,
                                                TextEncoding encoding) {
  if (pattern.empty()) return std::string_view::npos;
  std::size_t walked = from;  // always a character start
  std::size_t search = from;
  for (;;) {
    const std::size_t found = haystack.find(pattern, search);
    if (found == std::string_view::npos) return found;
    while (walked < found) walked += CharacterLength(characters, walked, encoding);
    if (walked == found) return found;
    search = found + 1;  // it began on a second byte; `walked` is found + 1
  }
}

// The same search without regard to case, for a single-byte code page whose
// byte mapping is `upper`: bytes are compared through the table, so neither
// text nor pattern is copied.
[[nodiscard]] inline std::size_t FindIgnoringCase(std::string_view text, std::string_view pattern,
                                                  std::size_t from,
                                                  const std::array<unsigned char, 256>& upper) {
  if (pattern.empty() || pattern.size() > text.size()) return std::string_view::npos;
  const auto up = [&upper](char c) { return upper[static_cast<unsigned char>(c)]; };
  const auto matches_at = [&](std::size_t at) {
    std::size_t same = 0;
    while (same < pattern.size() && up(text[at + same]) == up(pattern[same])) ++same;
    return same == pattern.size();
  };
  const std::size_t last = pattern.size() - 1;
  if (pattern[last] == '\\' && up('\\') == '\\') {
    // Upper-casing maps no other byte to a backslash, so only the text's
    // backslashes can end an occurrence, and memchr jumps between them. Every
    // folder path ends with one.
    for (std::size_t end = from + last; end < text.size(); ++end) {
      const void* found = std::memchr(text.data() + end, '\\', text.size() - end);
      if (found == nullptr) break;
      end = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
      if (matches_at(end - last)) return end - last;
    }
    return std::string_view::npos;
  }
  const unsigned char first = up(pattern[0]);
  for (std::size_t at = from; at + pattern.size() <= text.size(); ++at) {
    if (up(text[at]) == first && matches_at(at)) return at;
  }
  return std::string_view::npos;
}

// `text` with each occurrence that `find(from)` reports replaced, the search
// going on after the occurrence; nothing when there is none, so a caller
// keeps its text without a copy.
template <typename Find>
[[nodiscard]] std::optional<std::string> ReplaceEach(std::string_view text,
                                                     std::size_t pattern_size,
                                                     std::string_view replacement, Find find) {
  std::size_t found = find(std::size_t{0});
  if (found == std::string_view::npos) return std::nullopt;
  std::string result;
  result.reserve(text.size() + (replacement.size() > pattern_size ? 16 : 0));
  std::size_t copied = 0;
  while (found != std::string_view::npos) {
    result.append(text, copied, found - copied);
    result.append(replacement);
    copied = found + pattern_size;
    found = find(copied);
  }
  result.append(text, copied);
  return result;
}

}  // namespace kalvoren
