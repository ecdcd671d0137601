// The two output streams of a run. Every line feed written becomes carriage
// return plus line feed; every other byte passes unchanged. A stream whose
// sink failed stays failed and discards what follows, without a message.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_sink.h"
#include "platform/text.h"
#include "script/change_keeper.h"
#include "script/line_recorder.h"
#include "script/registry_view.h"

namespace kalvoren {

class TextStream {
 public:
  // Kept: the stream has no sink and keeps all it is given, for TakeKept.
  enum class Buffering { Buffered, Unbuffered, Kept };

  TextStream(std::unique_ptr<ByteSink> sink, Buffering buffering);
  virtual ~TextStream();
  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;

  void Write(std::string_view text);
  TextStream& operator<<(std::string_view text) {
    Write(text);
    return *this;
  }
  // Writes `bytes` as they are: text another stream of the same kind made,
  // its line ends already CR LF (a piece of a script converted apart).
  void WriteConverted(std::string_view bytes);
  // The bytes delivered so far, line ends counted as CR LF.
  [[nodiscard]] std::size_t Position() const { return drained_ + buffer_.size(); }
  // Pushes everything written so far to the sink; false once the stream failed.
  [[nodiscard]] bool Flush();
  [[nodiscard]] bool Failed() const { return failed_; }

  // A line built where the stream keeps what it delivers, so that its bytes
  // are copied once. The writer appends the line's text to LineSpace(),
  // whose size before it began is `start`, and then either ends it with
  // EndLine(), which delivers the text and a line end as Write(text + "\n")
  // would, or takes the text back with TakeLine(start) to write it by other
  // means. EndLine is for text that holds no line feed of its own. Nothing
  // else may be written to the stream in between.
  [[nodiscard]] std::string& LineSpace() { return buffer_; }
  void EndLine() {
    // A failed stream discards the line; its buffer held nothing before it.
    if (failed_) {
      buffer_.clear();
      return;
    }
    buffer_ += '\r';
    buffer_ += '\n';
    // The buffer may now hold more than kBufferSize: a line goes to the sink
    // whole rather than being copied again to split it.
    if (buffering_ == Buffering::Kept) return;
    if (buffer_.size() >= kBufferSize || buffering_ == Buffering::Unbuffered) Drain();
  }
  [[nodiscard]] std::string TakeLine(std::size_t start);

  // A kept stream: all it was given, its storage moved out.
  [[nodiscard]] std::string TakeKept();

 private:
  // Large enough that a script of many small lines reaches the sink in few
  // writes; the message stream drains after every call instead.
  static constexpr std::size_t kBufferSize = 64 * 1024;

  void Drain();

  std::unique_ptr<ByteSink> sink_;
  Buffering buffering_;
  std::string buffer_;
  std::size_t drained_ = 0;  // bytes handed to the sink
  bool failed_ = false;
};

// Receives the script: standard output or the output file; buffered. The
// forms of the script writer report what they write to its recorder, if any,
// and keep its registry view's frame (ViewFrame) around their lines.
class ScriptStream : public TextStream {
 public:
  explicit ScriptStream(std::unique_ptr<ByteSink> sink)
      : TextStream(std::move(sink), Buffering::Buffered) {}
  // A stream that keeps its bytes (a piece of a script converted apart),
  // in `storage`, whose room is reused.
  explicit ScriptStream(std::string storage);

  // Set by BeginBanner: from here on the stream holds a script, whatever
  // came before it (the byte order mark of a UTF-8 script).
  void MarkScriptBegun() { script_begun_ = true; }
  [[nodiscard]] bool ScriptBegun() const { return script_begun_; }

  void SetRecorder(LineRecorder* recorder) { recorder_ = recorder; }
  [[nodiscard]] LineRecorder* Recorder() const { return recorder_; }
  // With -backup: told before each line that changes the registry.
  void SetKeeper(ChangeKeeper* keeper) { keeper_ = keeper; }
  [[nodiscard]] ChangeKeeper* Keeper() const { return keeper_; }

  // The view the script's roots are written for; set before the first line.
  void SetRegistryView(RegistryView view) { frame_ = ViewFrame(view); }
  [[nodiscard]] ViewFrame& Frame() { return frame_; }

  // Commands that hold a stretch too long for one line of makensis with no
  // place to break it, so that the run can say so.
  void NoteUnbreakableLine() { ++unbreakable_lines_; }
  void NoteUnbreakableLines(std::size_t count) { unbreakable_lines_ += count; }
  [[nodiscard]] std::size_t UnbreakableLines() const { return unbreakable_lines_; }

  // Set once the macros of the System plug-in forms are written, which a
  // script holds once (script/plugin_lines.h).
  void MarkPluginMacrosWritten() { plugin_macros_written_ = true; }
  [[nodiscard]] bool PluginMacrosWritten() const { return plugin_macros_written_; }
  // Where the macros lie in the stream (Position() before and after them),
  // so that a piece of a script converted apart can leave them out when the
  // script holds them already.
  struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
  };
  void NotePluginMacros(Span span) { plugin_macros_ = span; }
  [[nodiscard]] const std::optional<Span>& PluginMacros() const { return plugin_macros_; }

 private:
  LineRecorder* recorder_ = nullptr;
  ChangeKeeper* keeper_ = nullptr;
  ViewFrame frame_;
  std::size_t unbreakable_lines_ = 0;
  bool script_begun_ = false;
  bool plugin_macros_written_ = false;
  std::optional<Span> plugin_macros_;
};

// The warning for a stream whose UnbreakableLines() is `count`; empty text
// when it is 0.
[[nodiscard]] std::string UnbreakableLinesWarning(std::size_t count);

class WarningCopy;

// Standard error: identity, usage, warnings and errors; each message reaches
// the sink at once. Warnings can also reach scripts (WarningCopy).
class MessageStream : public TextStream {
 public:
  explicit MessageStream(std::unique_ptr<ByteSink> sink)
      : TextStream(std::move(sink), Buffering::Unbuffered) {}

  // "Error:\n\t", the text and a line feed, in one write.
  void Error(std::string_view text);
  // "Warning:\n\t", the text and a line feed, in one write; and the same
  // text into every script a WarningCopy names.
  void Warning(std::string_view text);

  // From here on every warning is also kept, until ReleaseHeldWarnings(),
  // so that a script whose copy begins later still gets the warnings given
  // before it was opened (those of the command line).
  void HoldWarnings() { holding_ = true; }
  // Called with each warning's text after it is written: a piece of a file
  // converted apart notes where its warnings came, for the copies of the
  // run's stream (see WarningCopy); empty stops it.
  void WatchWarnings(std::function<void(std::string_view)> watcher) {
    watcher_ = std::move(watcher);
  }
  // Whether a warning goes anywhere but this stream now or later.
  [[nodiscard]] bool CopiesWarnings() const { return holding_ || !copies_.empty(); }
  void ReleaseHeldWarnings() {
    holding_ = false;
    held_.clear();
    held_.shrink_to_fit();
  }

 private:
  friend class WarningCopy;

  std::vector<WarningCopy*> copies_;
  std::vector<std::string> held_;
  std::function<void(std::string_view)> watcher_;
  bool holding_ = false;
};

// While it lives, every warning of `messages` is also written into `script`
// as a !warning line (warning_command.h) in the run's text `text`, so that
// makensis counts it; the warnings `messages` holds are written first. Each
// line names `source` (the run's source as given, in the run's text) before
// the message, "<source>: <message>", since makensis shows the place of the
// line and not that of the script that included it. The copy must end
// before the script stream does.
class WarningCopy {
 public:
  WarningCopy(MessageStream& messages, TextStream& script, TextEncoding text, std::string source);
  ~WarningCopy();
  WarningCopy(const WarningCopy&) = delete;
  WarningCopy& operator=(const WarningCopy&) = delete;

 private:
  friend class MessageStream;
  void Write(std::string_view warning);

  MessageStream& messages_;
  TextStream& script_;
  TextEncoding text_;
  std::string source_;
};

}  // namespace kalvoren
