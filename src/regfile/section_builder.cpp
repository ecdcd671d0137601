#include "regfile/section_builder.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "script/text_search.h"

namespace kalvoren {

namespace {

constexpr std::uint64_t kEach = 0x0101010101010101;  // times a byte: that byte in every lane
constexpr std::uint64_t kHigh = kEach * 0x80;

// The high bit of each lane of `w` equal to `c`; no sum carries out of its
// lane.
std::uint64_t EqualLanes(std::uint64_t w, char c) {
  const std::uint64_t x = w ^ (kEach * static_cast<unsigned char>(c));
  return ~(((x & ~kHigh) + ~kHigh) | x | ~kHigh);
}

// Where the first double quote, backslash or byte of 0x80 and above lies at
// or after `at`, or the line's size. Only those bytes change the walk over a
// quoted name, and a name rarely holds any but its closing quote, so eight
// bytes are passed over at a time.
std::size_t NextSpecial(std::string_view line, std::size_t at) {
  static_assert(std::endian::native == std::endian::little);
  for (; line.size() - at >= sizeof(std::uint64_t); at += sizeof(std::uint64_t)) {
    std::uint64_t w;
    std::memcpy(&w, line.data() + at, sizeof w);
    const std::uint64_t special = EqualLanes(w, '"') | EqualLanes(w, '\\') | (w & kHigh);
    if (special != 0) return at + static_cast<std::size_t>(std::countr_zero(special)) / 8;
  }
  while (at < line.size() && line[at] != '"' && line[at] != '\\' &&
         static_cast<unsigned char>(line[at]) < 0x80) {
    ++at;
  }
  return at;
}

}  // namespace

std::size_t NameEnd(std::string_view line, TextEncoding encoding) {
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

void SectionBuilder::Line(std::string_view line) {
  const std::string_view trimmed = TrimBlanks(line);
  if (IsKeyLineText(trimmed)) {
    Key(trimmed);
  } else {
    Text(trimmed);
  }
}

void SectionBuilder::ScannedLine(std::string_view line, LineKind kind) {
  const std::string_view trimmed = TrimBlanks(line);
  if (kind == LineKind::KeyLine) {
    Key(trimmed);
  } else {
    Text(trimmed);
  }
}

void SectionBuilder::Key(std::string_view trimmed) {
  if (in_section_) sink_.EndSection();
  in_section_ = true;
  sink_.BeginSection(TrimBlanks(trimmed.substr(1, trimmed.size() - 2)));
}

void SectionBuilder::Text(std::string_view trimmed) {
  if (trimmed.empty() || trimmed.front() == ';' || !in_section_) return;
  const std::size_t equals = NameEnd(trimmed, encoding_);
  if (equals == std::string_view::npos) {
    sink_.Entry(trimmed);
    return;
  }
  // The line is trimmed: only the characters beside the "=" can be blanks to
  // remove, and they rarely are.
  const auto blank = [&trimmed](std::size_t at) {
    return static_cast<unsigned char>(trimmed[at]) <= ' ';
  };
  if ((equals == 0 || !blank(equals - 1)) && (equals + 1 == trimmed.size() || !blank(equals + 1))) {
    sink_.Entry(trimmed);
    return;
  }
  const std::string_view name = TrimBlanks(trimmed.substr(0, equals));
  const std::string_view value = TrimBlanks(trimmed.substr(equals + 1));
  if (name.size() + value.size() + 1 == trimmed.size()) {
    sink_.Entry(trimmed);  // no blanks to remove: no copy
    return;
  }
  entry_.assign(name);
  entry_ += '=';
  entry_ += value;
  sink_.Entry(entry_);
}

void SectionBuilder::Finish() {
  if (in_section_) sink_.EndSection();
  in_section_ = false;
}

void ContinuationJoiner::BeginSection(std::string_view name) {
  sink_.BeginSection(name);
}

// Only a line that ends with a backslash waits for the next one; every other
// line goes on at once, without a copy.
void ContinuationJoiner::Entry(std::string_view line) {
  const bool continued = !line.empty() && line.back() == '\\';
  if (!has_pending_) {
    if (!continued) {
      sink_.Entry(line);
      return;
    }
    pending_.assign(line);
    has_pending_ = true;
    return;
  }
  pending_.back() = '\n';  // the pending line's backslash
  pending_ += ' ';
  pending_ += line;
  if (!continued) {
    sink_.Entry(pending_);
    has_pending_ = false;
  }
}

void ContinuationJoiner::EndSection() {
  if (has_pending_) sink_.Entry(pending_);
  has_pending_ = false;
  sink_.EndSection();
}

}  // namespace kalvoren
