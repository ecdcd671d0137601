#include "regfile/reg_file_reader.h"

#include "regfile/line_cutter.h"
#include "regfile/reg_preprocessor.h"

namespace kalvoren {
namespace {

// Large enough that the per-chunk work vanishes beside the per-byte work,
// small enough to stay in the cache.
constexpr std::size_t kChunkSize = 128 * 1024;

}  // namespace

RegFileMode ModeOf(std::string_view first_bytes) {
  if (first_bytes.starts_with("\xFF\xFE")) return RegFileMode::Utf16;
  if (first_bytes.starts_with("\xEF\xBB\xBF")) return RegFileMode::Utf8;
  return RegFileMode::Ansi;
}

RegFileReader::RegFileReader(InputFile& file) : file_(file), chunk_(kChunkSize, '\0') {
  // A read may return fewer bytes than asked for; the mode needs three.
  while (chunk_size_ < 3) {
    const std::size_t done = file_.Read(chunk_.data() + chunk_size_, kChunkSize - chunk_size_);
    if (done == 0) break;
    chunk_size_ += done;
  }
  mode_ = ModeOf(std::string_view(chunk_.data(), chunk_size_));
  // The byte order mark belongs to no text.
  if (mode_ == RegFileMode::Utf16) chunk_start_ = 2;
  if (mode_ == RegFileMode::Utf8) chunk_start_ = 3;
}

bool RegFileReader::NextChunk() {
  chunk_start_ = 0;
  chunk_size_ = file_.Read(chunk_.data(), kChunkSize);
  return chunk_size_ != 0;
}

void RegFileReader::ReadSections(SectionSink& sink) {
  if (mode_ == RegFileMode::Ansi) {
    ReadAnsi(sink);
  } else {
    ReadDecoded(sink);
  }
}

void RegFileReader::ReadAnsi(SectionSink& sink) {
  StrayLineFilter filter(sink, stray_);
  SectionBuilder sections(filter);
  RegPreprocessor scanner(sections);
  LineCutter lines(scanner);
  do {
    lines.Feed(std::string_view(chunk_.data(), chunk_size_));
  } while (!lines.Ended() && NextChunk());
  lines.Finish();
  scanner.Finish();
  sections.Finish();
}

void RegFileReader::Decode(std::string_view bytes, std::string& text) {
  if (mode_ == RegFileMode::Utf16) {
    decoder_.Feed(bytes, text);
    return;
  }
  units_.clear();
  utf8_.Feed(bytes, units_);
  decoder_.FeedUnits(units_, text);
}

// Lines without "=" are passed over after the joining, since a continuation
// line holds none of its own.
void RegFileReader::ReadDecoded(SectionSink& sink) {
  StrayLineFilter filter(sink, stray_);
  ContinuationJoiner joiner(filter);
  SectionBuilder sections(joiner);
  LineCutter lines(sections);
  std::string text;
  text.reserve(kChunkSize);
  do {
    text.clear();
    Decode(std::string_view(chunk_.data() + chunk_start_, chunk_size_ - chunk_start_), text);
    lines.Feed(text);
  } while (!decoder_.Ended() && NextChunk());
  text.clear();
  if (mode_ == RegFileMode::Utf8) {
    units_.clear();
    utf8_.Finish(units_);
    decoder_.FeedUnits(units_, text);
  }
  decoder_.Finish(text);
  lines.Feed(text);
  lines.Finish();
  sections.Finish();
}

}  // namespace kalvoren
