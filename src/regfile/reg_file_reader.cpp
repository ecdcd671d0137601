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
  return first_bytes.size() >= 2 && first_bytes[0] == '\xFF' && first_bytes[1] == '\xFE'
             ? RegFileMode::Utf16
             : RegFileMode::Ansi;
}

RegFileReader::RegFileReader(InputFile& file, TextEncoding text)
    : file_(file), text_(text), chunk_(kChunkSize, '\0'), decoder_(text) {
  // A read may return fewer bytes than asked for; the mode needs two.
  while (chunk_size_ < 2) {
    const std::size_t done = file_.Read(chunk_.data() + chunk_size_, kChunkSize - chunk_size_);
    if (done == 0) break;
    chunk_size_ += done;
  }
  mode_ = ModeOf(std::string_view(chunk_.data(), chunk_size_));
  if (mode_ == RegFileMode::Utf16) chunk_start_ = 2;  // the byte order mark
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
    ReadUtf16(sink);
  }
}

std::string_view RegFileReader::AnsiChunkText(std::string_view bytes) {
  if (text_ == TextEncoding::Ansi) return bytes;
  // The scanner and the line cutter act on ASCII bytes only, which are the
  // same in both texts, so converting before them changes no rule.
  converted_.clear();
  if (!held_.empty() && !bytes.empty()) {
    held_.push_back(bytes.front());  // the trail byte of the held lead byte
    AppendAnsiAsText(text_, held_, converted_);
    held_.clear();
    bytes.remove_prefix(1);
  }
  std::size_t whole = 0;
  while (whole < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[whole]);
    if (byte < 0x80 || !IsAnsiLeadByte(byte)) {
      ++whole;
    } else if (whole + 1 < bytes.size()) {
      whole += 2;
    } else {
      break;
    }
  }
  AppendAnsiAsText(text_, bytes.substr(0, whole), converted_);
  held_.assign(bytes.substr(whole));
  return converted_;
}

void RegFileReader::ReadAnsi(SectionSink& sink) {
  SectionBuilder sections(sink, text_);
  RegPreprocessor scanner(sections);
  LineCutter lines(scanner);
  do {
    lines.Feed(AnsiChunkText(std::string_view(chunk_.data(), chunk_size_)));
  } while (!lines.Ended() && NextChunk());
  if (!held_.empty()) {
    // A lead byte with nothing after it: the code page's reading of it alone.
    converted_.clear();
    AppendAnsiAsText(text_, held_, converted_);
    held_.clear();
    lines.Feed(converted_);
  }
  lines.Finish();
  scanner.Finish();
  sections.Finish();
}

void RegFileReader::ReadUtf16(SectionSink& sink) {
  ContinuationJoiner joiner(sink);
  SectionBuilder sections(joiner, text_);
  LineCutter lines(sections);
  std::string text;
  text.reserve(kChunkSize);
  do {
    text.clear();
    decoder_.Feed(std::string_view(chunk_.data() + chunk_start_, chunk_size_ - chunk_start_), text);
    lines.Feed(text);
  } while (!decoder_.Ended() && NextChunk());
  text.clear();
  decoder_.Finish(text);
  lines.Feed(text);
  lines.Finish();
  sections.Finish();
}

}  // namespace kalvoren
