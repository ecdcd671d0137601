// The searches every replacement of the text rules is built on, and the
// loops that replace what they find (into a new text, or within the text
// itself when the replacement is no longer). An occurrence begins on a
// character of the text, never on the second byte of a double-byte
// character; an empty pattern never matches.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace kalvoren {

// The first `byte` in `text` from `from` on (at most the text's size), or
// the text's size.
[[nodiscard]] inline std::size_t FindByte(std::string_view text, char byte, std::size_t from) {
  if (from >= text.size()) return text.size();
  const void* found = std::memchr(text.data() + from, byte, text.size() - from);
  return found == nullptr ? text.size()
                          : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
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

// Replaces each occurrence that `find` gives in the text of `out` from
// `start` on by `replacement`, which is no longer than the pattern, within
// `out` itself: the text moves left as it is copied, and `find` reads only
// what lies ahead of the copy, which is still as it was. A long string is
// so never held twice.
template <typename Find>
void ReplaceShorterInPlace(std::string& out, std::size_t start, std::size_t pattern_size,
                           std::string_view replacement, Find find) {
  std::size_t found = find(std::size_t{0});
  if (found == std::string_view::npos) return;
  char* const text = out.data() + start;
  const std::size_t size = out.size() - start;
  std::size_t written = found;
  std::size_t copied = found;
  while (found != std::string_view::npos) {
    if (found != copied) std::memmove(text + written, text + copied, found - copied);
    written += found - copied;
    std::memcpy(text + written, replacement.data(), replacement.size());
    written += replacement.size();
    copied = found + pattern_size;
    found = find(copied);
  }
  std::memmove(text + written, text + copied, size - copied);
  out.resize(start + written + (size - copied));
}

}  // namespace kalvoren
