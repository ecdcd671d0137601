#include "script/text_stream.h"

#include <algorithm>
#include <cstring>

#include "script/warning_command.h"

namespace kalvoren {

TextStream::TextStream(std::unique_ptr<ByteSink> sink, Buffering buffering)
    : sink_(std::move(sink)), buffering_(buffering) {
  if (buffering_ != Buffering::Kept) {
    buffer_.reserve(buffering_ == Buffering::Buffered ? kBufferSize + 2 : 256);
  }
}

ScriptStream::ScriptStream(std::string storage) : TextStream(nullptr, Buffering::Kept) {
  storage.clear();
  LineSpace() = std::move(storage);
}

std::string TextStream::TakeKept() {
  drained_ += buffer_.size();
  return std::move(buffer_);
}

TextStream::~TextStream() {
  // A stream that is dropped without an explicit flush still delivers what
  // it holds; a failure here can no longer be reported.
  Drain();
}

void TextStream::Write(std::string_view text) {
  if (failed_) return;
  while (!text.empty()) {
    const void* found = std::memchr(text.data(), '\n', text.size());
    const std::size_t line =
        found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data())
              : text.size();
    // A long line goes through the buffer in pieces of the buffer's size, so
    // that the stream never holds a second copy of it.
    const std::size_t room = buffering_ == Buffering::Kept  ? line
                             : buffer_.size() < kBufferSize ? kBufferSize - buffer_.size()
                                                            : 0;
    const std::size_t run = line < room ? line : room;
    buffer_.append(text.data(), run);
    if (found && run == line) {
      buffer_.append("\r\n", 2);
      text.remove_prefix(run + 1);
    } else {
      text.remove_prefix(run);
    }
    if (buffer_.size() >= kBufferSize && buffering_ != Buffering::Kept) {
      Drain();
      if (failed_) return;
    }
  }
  if (buffering_ == Buffering::Unbuffered) Drain();
}

std::string TextStream::TakeLine(std::size_t start) {
  std::string line;
  if (buffer_.size() - start <= kBufferSize) {
    line.assign(buffer_, start);
    buffer_.resize(start);
    return line;
  }
  // A long line leaves with the buffer's storage, so that it is never held
  // twice; what came before it moves to a new buffer of the usual size.
  line = std::move(buffer_);
  std::string rest;
  rest.reserve(kBufferSize + 2);
  rest.assign(line, 0, start);
  buffer_ = std::move(rest);
  line.erase(0, start);
  return line;
}

void TextStream::WriteConverted(std::string_view bytes) {
  if (failed_) return;
  if (buffer_.size() + bytes.size() < kBufferSize) {
    buffer_.append(bytes);
    if (buffering_ == Buffering::Unbuffered) Drain();
    return;
  }
  // Large text goes to the sink as it is, without a copy into the buffer.
  Drain();
  if (failed_ || bytes.empty()) return;
  if (!sink_->Write(bytes)) failed_ = true;
  drained_ += bytes.size();
}

void TextStream::Drain() {
  if (buffering_ == Buffering::Kept) return;
  if (!buffer_.empty() && !failed_ && !sink_->Write(buffer_)) failed_ = true;
  drained_ += buffer_.size();
  buffer_.clear();
}

bool TextStream::Flush() {
  Drain();
  if (!failed_ && sink_ && !sink_->Flush()) failed_ = true;
  return !failed_;
}

namespace {

std::string Message(std::string_view label, std::string_view text) {
  std::string message(label);
  message += ":\n\t";
  message += text;
  message += '\n';
  return message;
}

}  // namespace

void MessageStream::Error(std::string_view text) {
  Write(Message("Error", text));
}

void MessageStream::Warning(std::string_view text) {
  Write(Message("Warning", text));
  for (WarningCopy* copy : copies_) copy->Write(text);
  if (holding_) held_.emplace_back(text);
  if (watcher_) watcher_(text);
}

WarningCopy::WarningCopy(MessageStream& messages, TextStream& script, TextEncoding text,
                         std::string source)
    : messages_(messages), script_(script), text_(text), source_(std::move(source)) {
  for (const std::string& warning : messages_.held_) Write(warning);
  messages_.copies_.push_back(this);
}

WarningCopy::~WarningCopy() {
  std::vector<WarningCopy*>& copies = messages_.copies_;
  copies.erase(std::remove(copies.begin(), copies.end(), this), copies.end());
}

void WarningCopy::Write(std::string_view warning) {
  std::string line = WarningCommand(source_ + ": " + std::string(warning), text_);
  line += '\n';
  script_.Write(line);
}

std::string UnbreakableLinesWarning(std::size_t count) {
  if (count == 0) return {};
  std::string text = std::to_string(count);
  text += count == 1 ? " command holds" : " commands hold";
  text +=
      " a stretch longer than makensis reads on one line (16382 characters) with no place "
      "to break it; makensis refuses the script";
  return text;
}

}  // namespace kalvoren
