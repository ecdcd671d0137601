#include "regfile/reading/reg_line_syntax.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "base/ascii_case.h"
#include "base/hex_digits.h"
#include "regfile/reading/editor_characters.h"
#include "script/text_search.h"

namespace kalvoren {
namespace {

constexpr std::array<std::string_view, 6> kRootNames = {"HKEY_CLASSES_ROOT",   "HKEY_LOCAL_MACHINE",
                                                        "HKEY_CURRENT_USER",   "HKEY_USERS",
                                                        "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"};

// Whether every ASCII byte of the run's text is a character of its own: in
// UTF-8 and single-byte code pages, not in double-byte ones, whose second
// bytes include "\\" and "]".
bool BytesAreCharacters(TextEncoding encoding) {
  return encoding == TextEncoding::Utf8 || TextByteUpperTable(encoding) != nullptr;
}

// The first character `c` (ASCII) from `from` on, or npos.
std::size_t FindCharacter(std::string_view text, char c, std::size_t from, TextEncoding encoding) {
  if (BytesAreCharacters(encoding)) return text.find(c, from);
  for (std::size_t at = from; at < text.size(); at += CharacterLength(text, at, encoding)) {
    if (text[at] == c) return at;
  }
  return std::string_view::npos;
}

// The last character `c` (ASCII), or npos.
std::size_t FindLastCharacter(std::string_view text, char c, TextEncoding encoding) {
  if (BytesAreCharacters(encoding)) return text.rfind(c);
  std::size_t last = std::string_view::npos;
  for (std::size_t at = 0; at < text.size(); at += CharacterLength(text, at, encoding)) {
    if (text[at] == c) last = at;
  }
  return last;
}

// The first double quote or backslash from `at` on, or the text's size:
// eight bytes a step, with the classic test for a zero byte in a word (the
// lowest lane it marks is always right).
std::size_t NextQuoteOrBackslash(std::string_view text, std::size_t at) {
  static_assert(std::endian::native == std::endian::little);
  constexpr std::uint64_t kEach = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = kEach * 0x80;
  const auto zero_lanes = [](std::uint64_t x) { return (x - kEach) & ~x & kHigh; };
  for (; text.size() - at >= 8; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof word);
    const std::uint64_t lanes =
        zero_lanes(word ^ (kEach * '"')) | zero_lanes(word ^ (kEach * '\\'));
    if (lanes != 0) return at + static_cast<std::size_t>(std::countr_zero(lanes)) / 8;
  }
  while (at < text.size() && text[at] != '"' && text[at] != '\\') ++at;
  return at;
}

// The position of the double quote that ends a quoted text begun before
// `text`, or npos when the text is invalid: it has no closing quote, or a
// backslash escapes nothing or a "0". A backslash escapes the character
// after it, whatever it is.
std::size_t QuotedTextEnd(std::string_view text, TextEncoding encoding) {
  std::size_t at = 0;
  if (BytesAreCharacters(encoding)) {
    // One pass that looks only at quotes and backslashes, which paths hold
    // many of.
    while ((at = NextQuoteOrBackslash(text, at)) < text.size()) {
      if (text[at] == '"') return at;
      if (++at == text.size() || text[at] == '0') return std::string_view::npos;
      ++at;
    }
    return std::string_view::npos;
  }
  // In a double-byte code page a double quote is never a second byte, but
  // a backslash may be: without one before the quote the quote ends the
  // text, else the text is walked by characters.
  const std::size_t quote = text.find('"');
  if (quote != std::string_view::npos && std::memchr(text.data(), '\\', quote) == nullptr) {
    return quote;
  }
  while (at < text.size()) {
    const char c = text[at];
    if (c == '"') return at;
    if (c == '\\') {
      ++at;
      if (at == text.size() || text[at] == '0') return std::string_view::npos;
    }
    at += CharacterLength(text, at, encoding);
  }
  return std::string_view::npos;
}

std::optional<RegRoot> RootNamed(std::string_view text) {
  // Nearly every key names its root as the editor writes it.
  for (std::size_t i = 0; i < kRootNames.size(); ++i) {
    if (text == kRootNames[i]) return static_cast<RegRoot>(i);
  }
  for (std::size_t i = 0; i < kRootNames.size(); ++i) {
    if (EqualAsciiIgnoringCase(text, kRootNames[i])) return static_cast<RegRoot>(i);
  }
  return std::nullopt;
}

// Whether two backslashes stand side by side in `path`: one pass without
// a branch a byte, where a search for the pair stops at every backslash.
bool HasDoubledBackslash(std::string_view path) {
  bool doubled = false;
  for (std::size_t at = 1; at < path.size(); ++at) {
    doubled |= (path[at] == '\\') & (path[at - 1] == '\\');
  }
  return doubled;
}

// `path` with each run of backslashes made one and those at its end
// dropped, in `scratch` when that changes it. The walk goes by characters,
// so that a second byte is never taken for a backslash.
std::string_view NormalPath(std::string_view path, TextEncoding encoding, std::string& scratch) {
  const bool bytes = BytesAreCharacters(encoding);
  // Nearly every path is normal, which two searches tell.
  if (bytes && path.back() != '\\' && !HasDoubledBackslash(path)) return path;
  const auto length_at = [&](std::size_t at) {
    return bytes ? std::size_t{1} : CharacterLength(path, at, encoding);
  };
  bool after_backslash = false;
  bool normal = true;
  for (std::size_t at = 0; at < path.size() && normal; at += length_at(at)) {
    const bool backslash = path[at] == '\\';
    normal = !(backslash && after_backslash);
    after_backslash = backslash;
  }
  if (normal && !after_backslash) return path;
  scratch.clear();
  after_backslash = false;
  for (std::size_t at = 0; at < path.size();) {
    const std::size_t length = length_at(at);
    const bool backslash = path[at] == '\\';
    if (!(backslash && after_backslash)) scratch.append(path, at, length);
    after_backslash = backslash;
    at += length;
  }
  if (after_backslash) scratch.pop_back();
  return scratch;
}

}  // namespace

std::string_view RegRootName(RegRoot root) {
  return kRootNames[static_cast<std::size_t>(root)];
}

StartedLine StartOf(std::string_view line) {
  const std::string_view rest = SkipLineBlanks(line);
  if (rest.empty()) return {LineStart::Blank, rest};
  switch (rest.front()) {
    case '[': return {LineStart::Key, rest};
    case '@':
    case '"': return {LineStart::Value, rest};
    default: return {LineStart::Other, rest};
  }
}

std::optional<std::string_view> KeyLineName(std::string_view rest, TextEncoding encoding) {
  if (rest.size() < 2 || IsLineBlank(rest[1])) return std::nullopt;
  const std::size_t close = FindLastCharacter(rest, ']', encoding);
  if (close == std::string_view::npos || close == 0) return std::nullopt;
  return rest.substr(1, close - 1);
}

KeyName ReadKeyName(std::string_view name, TextEncoding encoding, std::string& scratch) {
  KeyName read;
  const bool deletion = !name.empty() && name.front() == '-';
  if (deletion) name.remove_prefix(1);
  read.kind = deletion ? KeyName::Kind::Deletion : KeyName::Kind::Key;
  const std::size_t backslash = FindCharacter(name, '\\', 0, encoding);
  const std::optional<RegRoot> root = RootNamed(name.substr(0, backslash));
  const auto refuse = [&read](KeyRefusal why) {
    read.kind = KeyName::Kind::Refused;
    read.refusal = why;
    return read;
  };
  if (!root) return refuse(KeyRefusal::InvalidRoot);
  const std::string_view path =
      backslash == std::string_view::npos ? std::string_view() : name.substr(backslash + 1);
  if (path.empty()) return refuse(deletion ? KeyRefusal::RootDeletion : KeyRefusal::RootAlone);
  if (path.front() == '\\') return refuse(KeyRefusal::PathWithBackslash);
  read.key = RegKey{*root, NormalPath(path, encoding, scratch)};
  return read;
}

std::optional<ValueLine> ReadValueLine(std::string_view rest, TextEncoding encoding) {
  ValueLine line;
  if (rest.front() == '"') {
    const std::size_t close = QuotedTextEnd(rest.substr(1), encoding);
    if (close == std::string_view::npos) return std::nullopt;
    line.name = rest.substr(1, close);
    rest.remove_prefix(close + 2);
  } else {
    rest.remove_prefix(1);  // the "@"
  }
  rest = SkipLineBlanks(rest);
  if (rest.empty() || rest.front() != '=') return std::nullopt;
  line.data = TrimLineBlanks(SkipLineBlanks(rest.substr(1)));
  return line;
}

std::optional<ValueData> ReadValueData(std::string_view data, TextEncoding encoding) {
  if (data.empty()) return std::nullopt;
  if (data.front() == '-') {
    if (!EndsData(SkipLineBlanks(data.substr(1)))) return std::nullopt;
    return ValueData{RegValueKind::Delete, {}};
  }
  if (data.front() == '"') {
    const std::size_t close = QuotedTextEnd(data.substr(1), encoding);
    if (close == std::string_view::npos || !EndsData(SkipLineBlanks(data.substr(close + 2)))) {
      return std::nullopt;
    }
    return ValueData{RegValueKind::String, data.substr(1, close)};
  }
  if (data.starts_with("hex:")) return ValueData{RegValueKind::Hex, data.substr(4), 3};
  if (data.starts_with("dword:")) {
    const std::string_view digits = SkipLineBlanks(data.substr(6));
    if (digits.empty()) return std::nullopt;
    std::size_t count = 0;
    std::size_t at = 0;
    while (at < digits.size()) {
      std::size_t length = 1;
      if (HexDigitValue(digits[at]) < 0) {
        // Beyond ASCII only a full-width digit counts.
        if (static_cast<unsigned char>(digits[at]) < 0x80) break;
        const Character c = CharacterAt(digits, at, encoding);
        if (!IsEditorHexDigit(c.code_point)) break;
        length = c.length;
      }
      ++count;
      at += length;
    }
    if (count > 8 || !EndsData(SkipLineBlanks(digits.substr(at)))) return std::nullopt;
    return ValueData{RegValueKind::Dword, {}, ParseHexNumber(digits.substr(0, at), encoding).value};
  }
  if (data.starts_with("hex(")) {
    std::string_view type = data.substr(4);
    // A type written with "0x" is refused, even where a number could read it.
    if (type.empty()) return std::nullopt;
    const std::size_t first = CharacterAt(type, 0, encoding).length;
    if (first < type.size() && AsciiUpper(type[first]) == 'X') return std::nullopt;
    const ParsedNumber number = ParseHexNumber(type, encoding);
    type.remove_prefix(number.length);
    if (number.overflow || !type.starts_with("):")) return std::nullopt;
    return ValueData{RegValueKind::Hex, type.substr(2), number.value};
  }
  return std::nullopt;
}

}  // namespace kalvoren
