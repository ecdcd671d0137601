#include "regfile/reading/reg_file_reader.h"

#include "regfile/reading/line_cutter.h"
#include "regfile/reading/reg_header_check.h"
#include "regfile/reading/reg_line_reader.h"

namespace kalvoren {
namespace {

// Large enough that the per-chunk work vanishes beside the per-byte work,
// small enough to stay in the cache.
constexpr std::size_t kChunkSize = 128 * 1024;

// Enough of the file's start for its mode and its header line.
constexpr std::size_t kFirstBytes = 128;

}  // namespace

DataText TypedTextOf(std::string_view header, RegFileMode mode) {
  const std::size_t first = header.find_first_not_of(" \t");
  header = first == std::string_view::npos ? std::string_view() : header.substr(first);
  header = header.substr(0, header.find_last_not_of(" \t") + 1);
  if (header == "Windows Registry Editor Version 5.00") return DataText::Utf16;
  if (header == "REGEDIT4") return DataText::Ansi;
  return mode == RegFileMode::Utf16 ? DataText::Utf16 : DataText::Ansi;
}

RegFileMode ModeOf(std::string_view first_bytes) {
  if (first_bytes.starts_with("\xFF\xFE")) return RegFileMode::Utf16;
  if (first_bytes.starts_with("\xEF\xBB\xBF")) return RegFileMode::Utf8;
  return RegFileMode::Ansi;
}

RegFileReader::RegFileReader(InputFile& file, TextEncoding text)
    : file_(&file), text_(text), chunk_(kChunkSize, '\0'), data_(chunk_.data()), decoder_(text) {
  // A read may return fewer bytes than asked for; the mode needs three.
  while (chunk_size_ < 3) {
    const std::size_t done = file_->Read(chunk_.data() + chunk_size_, kChunkSize - chunk_size_);
    if (done == 0) break;
    chunk_size_ += done;
  }
  mode_ = ModeOf(std::string_view(chunk_.data(), chunk_size_));
  // The byte order mark belongs to no text.
  if (mode_ == RegFileMode::Utf16) chunk_start_ = 2;
  if (mode_ == RegFileMode::Utf8) chunk_start_ = 3;
}

RegFileReader::RegFileReader(InputFile& file, TextEncoding text, RegFileMode mode)
    : file_(&file),
      text_(text),
      chunk_(kChunkSize, '\0'),
      data_(chunk_.data()),
      mode_(mode),
      decoder_(text) {
  chunk_size_ = file_->Read(chunk_.data(), kChunkSize);
}

RegFileReader::RegFileReader(std::string_view bytes, TextEncoding text, RegFileMode mode,
                             AnsiUnitForms& forms)
    : file_(nullptr),
      text_(text),
      data_(bytes.data()),
      chunk_size_(bytes.size()),
      mode_(mode),
      decoder_(text, forms) {}

DataText RegFileReader::ReadHeader() {
  // The first chunk grows to hold the header line; the sections are read
  // from it all the same.
  while (chunk_size_ < kFirstBytes) {
    const std::size_t done = file_->Read(chunk_.data() + chunk_size_, kChunkSize - chunk_size_);
    if (done == 0) break;
    chunk_size_ += done;
  }
  return TypedTextOf(FirstLineOf(std::string_view(data_, chunk_size_)), mode_);
}

bool RegFileReader::NextChunk() {
  // A piece held in memory is its one chunk.
  if (file_ == nullptr) return false;
  chunk_start_ = 0;
  chunk_size_ = file_->Read(chunk_.data(), kChunkSize);
  return chunk_size_ != 0;
}

void RegFileReader::ReadEntries(RegEntrySink& sink) {
  RegLineReader reader(sink, text_, skipped_);
  LineCutter lines(reader);
  if (mode_ == RegFileMode::Ansi) {
    FeedAnsi(lines);
  } else {
    FeedDecoded(lines);
  }
  ended_at_nul_ = lines.Ended() || (mode_ != RegFileMode::Ansi && decoder_.Ended());
  lines.Finish();
  reader.Finish();
  ended_in_line_ = lines.EndedInLine();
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
  // A single-byte code page has no lead bytes: every chunk ends on a
  // character boundary. Otherwise ASCII bytes, which never open a
  // double-byte character, are skipped without asking the code page.
  std::size_t whole = AnsiByteUpperTable() != nullptr ? bytes.size() : 0;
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

void RegFileReader::FeedAnsi(LineCutter& lines) {
  do {
    lines.Feed(AnsiChunkText(std::string_view(data_, chunk_size_)));
  } while (!lines.Ended() && NextChunk());
  if (!held_.empty()) {
    // A lead byte with nothing after it: the code page's reading of it alone.
    converted_.clear();
    AppendAnsiAsText(text_, held_, converted_);
    held_.clear();
    lines.Feed(converted_);
  }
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

void RegFileReader::FeedDecoded(LineCutter& lines) {
  std::string text;
  text.reserve(file_ != nullptr ? kChunkSize : chunk_size_);
  do {
    text.clear();
    Decode(std::string_view(data_ + chunk_start_, chunk_size_ - chunk_start_), text);
    lines.Feed(text, decoder_.LostOffsets());
  } while (!decoder_.Ended() && NextChunk());
  if (mode_ == RegFileMode::Utf8) {
    text.clear();
    units_.clear();
    utf8_.Finish(units_);
    decoder_.FeedUnits(units_, text);
    lines.Feed(text, decoder_.LostOffsets());
  }
  text.clear();
  decoder_.Finish(text);
  lines.Feed(text, decoder_.LostOffsets());
}

}  // namespace kalvoren
