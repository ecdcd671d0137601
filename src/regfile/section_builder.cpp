#include "regfile/section_builder.h"

#include "script/text_search.h"

namespace kalvoren {

std::size_t NameEnd(std::string_view line, TextEncoding encoding) {
  if (!line.empty() && line.front() == '"') {
    // Steps go by characters, so that the second byte of a double-byte
    // character is never read as a backslash or a quote.
    std::size_t at = 1;
    while (at < line.size() && line[at] != '"') {
      if (line[at] == '\\') {
        ++at;
        if (at == line.size()) break;
      }
      at += CharacterLength(line, at, encoding);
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
