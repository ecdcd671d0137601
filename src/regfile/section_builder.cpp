#include "regfile/section_builder.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "script/text_search.h"

namespace kalvoren {

namespace {

constexpr std::uint64_t kEach = 0x0101010101010101;  // times a byte: that byte in every lane
constexpr std::uint64_t kHigh = kEach * 0x80;

// The high bit of each lane of `w` that holds a double quote, a backslash or
// a byte of 0x80 and above. With Exact::No a lane above such a lane may be
// marked too, where the subtraction borrows from it; the lowest mark is
// always right.
enum class Exact { No, Yes };

template <Exact exact>
std::uint64_t SpecialLanes(std::uint64_t w) {
  const std::uint64_t quotes = w ^ (kEach * '"');
  const std::uint64_t backslashes = w ^ (kEach * '\\');
  if constexpr (exact == Exact::No) {
    return (((quotes - kEach) & ~quotes) | ((backslashes - kEach) & ~backslashes) | w) & kHigh;
  } else {
    const auto zero = [](std::uint64_t x) { return ~(((x & ~kHigh) + ~kHigh) | x) & kHigh; };
    return zero(quotes) | zero(backslashes) | (w & kHigh);
  }
}

// Where the first double quote, backslash or byte of 0x80 and above lies at
// or after `at`, or the line's size. Only those bytes change the walk over a
// quoted name, and a name rarely holds any but its closing quote, so eight
// bytes are passed over at a time; the last, partial word is read again
// whole, lanes before `at` left out.
inline std::size_t NextSpecial(std::string_view line, std::size_t at) {
  static_assert(std::endian::native == std::endian::little);
  const auto lowest = [](std::uint64_t lanes) {
    return static_cast<std::size_t>(std::countr_zero(lanes)) / 8;
  };
  std::uint64_t w;
  for (; line.size() - at >= sizeof w; at += sizeof w) {
    std::memcpy(&w, line.data() + at, sizeof w);
    if (const std::uint64_t special = SpecialLanes<Exact::No>(w)) return at + lowest(special);
  }
  if (at == line.size()) return at;
  if (line.size() >= sizeof w) {
    const std::size_t last = line.size() - sizeof w;
    std::memcpy(&w, line.data() + last, sizeof w);
    const std::uint64_t special =
        SpecialLanes<Exact::Yes>(w) & (~std::uint64_t{0} << (8 * (at - last)));
    return special != 0 ? last + lowest(special) : line.size();
  }
  while (at < line.size() && line[at] != '"' && line[at] != '\\' &&
         static_cast<unsigned char>(line[at]) < 0x80) {
    ++at;
  }
  return at;
}

// NameEnd, the walk over the characters of a quoted name. Kept out of line,
// so that the common case in NameEnd saves no registers for it.
[[gnu::noinline]] std::size_t NameEndByCharacters(std::string_view line, TextEncoding encoding) {
  if (!line.empty() && line.front() == '"') {
    // Steps go by characters, so that the second byte of a double-byte
    // character is never read as a backslash or a quote. An ASCII byte is a
    // character of its own in every text, so runs of them are passed over
    // whole.
    std::size_t at = NextSpecial(line, 1);
    while (at < line.size() && line[at] != '"') {
      if (line[at] == '\\') {
        ++at;
        if (at == line.size()) break;
      }
      at += CharacterLength(line, at, encoding);
      at = NextSpecial(line, at);
    }
    if (at < line.size()) {
      ++at;
      while (at < line.size() && static_cast<unsigned char>(line[at]) <= ' ') ++at;
      if (at < line.size() && line[at] == '=') return at;
    }
  }
  return line.find('=');
}

}  // namespace

std::size_t NameEnd(std::string_view line, TextEncoding encoding) {
  // Most names are quoted, of ASCII characters without a backslash, and
  // followed by the "=" at once: the first special byte (see SpecialLanes)
  // of their first two words is the closing quote, and the "=" follows it.
  // Anything else takes the walk.
  constexpr std::size_t kWord = sizeof(std::uint64_t);
  if (line.size() >= 2 && line[1] == '=' && line[0] != '"' && line[0] != '=') return 1;  // "@="
  if (line.size() > 2 * kWord && line.front() == '"') {
    std::uint64_t w;
    std::memcpy(&w, line.data() + 1, kWord);
    std::uint64_t special = SpecialLanes<Exact::No>(w);
    std::size_t quote = 1;
    if (special == 0) {
      std::memcpy(&w, line.data() + 1 + kWord, kWord);
      special = SpecialLanes<Exact::No>(w);
      quote += kWord;
    }
    if (special != 0) {
      quote += static_cast<std::size_t>(std::countr_zero(special)) / 8;
      if (line[quote] == '"' && line[quote + 1] == '=') return quote + 1;
    }
  }
  return NameEndByCharacters(line, encoding);
}

namespace {

// TrimBlanks(line), without the call for a line that has no blanks at its
// ends, as nearly every line.
std::string_view Trimmed(std::string_view line) {
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  if (line.empty() || (!blank(line.front()) && !blank(line.back()))) return line;
  return TrimBlanks(line);
}

}  // namespace

// IsKeyLineText on the line already trimmed, without trimming it again.
void SectionBuilder::Line(std::string_view line) {
  const std::string_view trimmed = Trimmed(line);
  if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
    Key(trimmed);
  } else {
    Text(trimmed);
  }
}

void SectionBuilder::ScannedLine(std::string_view line, LineKind kind) {
  const std::string_view trimmed = Trimmed(line);
  if (kind == LineKind::KeyLine) {
    Key(trimmed);
  } else {
    Text(trimmed);
  }
}

void SectionBuilder::Key(std::string_view trimmed) {
  if (in_section_) sink_.EndSection();
  in_section_ = true;
  sink_.BeginSection(Trimmed(trimmed.substr(1, trimmed.size() - 2)));
}

void SectionBuilder::Text(std::string_view trimmed) {
  if (trimmed.empty() || trimmed.front() == ';' || !in_section_) return;
  const std::size_t equals = NameEnd(trimmed, encoding_);
  if (equals == std::string_view::npos) {
    sink_.Entry(trimmed, equals);
    return;
  }
  // The line is trimmed: only the characters beside the "=" can be blanks to
  // remove, and they rarely are.
  const auto blank = [&trimmed](std::size_t at) {
    return static_cast<unsigned char>(trimmed[at]) <= ' ';
  };
  if ((equals == 0 || !blank(equals - 1)) && (equals + 1 == trimmed.size() || !blank(equals + 1))) {
    sink_.Entry(trimmed, equals);
    return;
  }
  const std::string_view name = TrimBlanks(trimmed.substr(0, equals));
  const std::string_view value = TrimBlanks(trimmed.substr(equals + 1));
  if (name.size() + value.size() + 1 == trimmed.size()) {
    sink_.Entry(trimmed, equals);  // no blanks to remove: no copy
    return;
  }
  // Removing the blanks changes no step of NameEnd's walk up to the "=",
  // which now follows the name at once.
  entry_.assign(name);
  entry_ += '=';
  entry_ += value;
  sink_.Entry(entry_, name.size());
}

void SectionBuilder::Finish() {
  if (in_section_) sink_.EndSection();
  in_section_ = false;
}

void ContinuationJoiner::BeginSection(std::string_view name) {
  sink_.BeginSection(name);
}

// Only a line that ends with a backslash waits for the next one; every other
// line goes on at once, without a copy, with the position the builder found.
void ContinuationJoiner::Entry(std::string_view line, std::size_t name_end) {
  const bool continued = !line.empty() && line.back() == '\\';
  if (!has_pending_) {
    if (!continued) {
      sink_.Entry(line, name_end);
      return;
    }
    pending_.assign(line);
    pending_name_end_ = name_end;
    has_pending_ = true;
    return;
  }
  pending_.back() = '\n';  // the pending line's backslash
  // Grown to powers of two, so that the last doubling of a long joined line
  // (which holds the old text and its copy at once) comes at half of it at
  // most, whatever the length of its first line.
  const std::size_t size = pending_.size() + 1 + line.size();
  if (size > pending_.capacity()) pending_.reserve(std::bit_ceil(size));
  pending_ += ' ';
  pending_ += line;
  // A quoted name that the first line does not close may end in this one.
  pending_name_end_ = kNameEndUnknown;
  if (!continued) {
    sink_.Entry(pending_, pending_name_end_);
    has_pending_ = false;
  }
}

void ContinuationJoiner::EndSection() {
  if (has_pending_) sink_.Entry(pending_, pending_name_end_);
  has_pending_ = false;
  sink_.EndSection();
}

}  // namespace kalvoren
