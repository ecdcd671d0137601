/*
 * Splits text or a file into lines at each LF. The text reader cuts views off the front of what is
 * left; the file reader hands out a view of its current chunk, or of a gathered copy when a line
 * crosses chunks. The next call may overwrite that chunk or copy, so a line has to be used or
 * copied before then.
 */
#include "registry/wine_file_lines.h"

#include <algorithm>
#include <cstring>

namespace kalvoren {
namespace {

// Large enough that a file takes few reads, small enough to stay cheap.
constexpr std::size_t kChunkSize = 64 * 1024;

std::string_view WithoutCarriageReturn(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

bool TextLines::Next(std::string_view& line, WantedLines wanted) {
  while (!rest_.empty()) {
    const std::size_t end = rest_.find('\n');
    // Text that ends with LF leaves rest_ empty after its last line, so this is set only when the
    // last line lacks one.
    if (end == std::string_view::npos) cut_ = true;
    const std::string_view whole = rest_.substr(0, end);
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    if (wanted == WantedLines::KeyLines && !whole.starts_with('[')) continue;
    line =
        WithoutCarriageReturn(wanted == WantedLines::Short ? whole.substr(0, kShortLine) : whole);
    return true;
  }
  return false;
}

InputFileLines::InputFileLines(InputFile& file) : file_(file), chunk_(kChunkSize, '\0') {}

bool InputFileLines::Fill() {
  at_ = 0;
  end_ = file_.Read(chunk_.data(), chunk_.size());
  return end_ != 0;
}

void InputFileLines::SkipLine() {
  for (;;) {
    const void* found = std::memchr(chunk_.data() + at_, '\n', end_ - at_);
    if (found != nullptr) {
      at_ = static_cast<std::size_t>(static_cast<const char*>(found) - chunk_.data()) + 1;
      return;
    }
    if (!Fill()) {
      cut_ = true;
      return;
    }
  }
}

bool InputFileLines::Next(std::string_view& line, WantedLines wanted) {
  for (;;) {
    // Both start at zero, so the first call reads the first chunk here.
    if (at_ == end_ && !Fill()) return false;
    if (wanted == WantedLines::KeyLines && chunk_[at_] != '[') {
      SkipLine();
      continue;
    }
    const std::size_t limit =
        wanted == WantedLines::Short ? WineFileLines::kShortLine : std::string::npos;
    // Most lines lie within one chunk and are handed out where they are;
    // one that spans chunks is gathered into line_.
    line_.clear();
    bool spans = false;
    for (;;) {
      const char* start = chunk_.data() + at_;
      const void* found = std::memchr(start, '\n', end_ - at_);
      const std::size_t stop =
          found != nullptr
              ? static_cast<std::size_t>(static_cast<const char*>(found) - chunk_.data())
              : end_;
      if (found != nullptr && !spans) {
        line = WithoutCarriageReturn(std::string_view(start, std::min(stop - at_, limit)));
        at_ = stop + 1;
        return true;
      }
      // Bytes past the limit are dropped, but the scan goes on to the LF so that the next call
      // starts at a new line.
      if (line_.size() < limit) {
        line_.append(start, std::min(stop - at_, limit - line_.size()));
      }
      if (found != nullptr) {
        at_ = stop + 1;
        break;
      }
      spans = true;
      // At the end of the file the bytes gathered so far are still handed out as the last line.
      if (!Fill()) {
        cut_ = true;
        break;
      }
    }
    // The CR is removed only after gathering, since it may end one chunk while its LF begins the
    // next.
    line = WithoutCarriageReturn(line_);
    return true;
  }
}

}  // namespace kalvoren
