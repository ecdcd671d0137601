#include "regfile/pieces/piece_writer.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "regfile/pieces/record_log.h"

namespace kalvoren {
namespace {

constexpr std::size_t kWaiting = 4;

// The lines that switch the view frame on (true) or off, with the CR LF
// line ends of a piece's script.
std::string_view ConvertedSwitchLines(bool view64) {
  static const auto converted = [](std::string_view lines) {
    std::string text;
    for (const char c : lines) {
      if (c == '\n') text.push_back('\r');
      text.push_back(c);
    }
    return text;
  };
  static const std::string on = converted(ViewFrame::SwitchLines(true));
  static const std::string off = converted(ViewFrame::SwitchLines(false));
  return view64 ? on : off;
}

}  // namespace

RecordReplay::RecordReplay(LineRecorder& recorder)
    : recorder_(recorder), thread_([this] { Replay(); }) {}

RecordReplay::~RecordReplay() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void RecordReplay::Add(std::string log) {
  if (log.empty()) return;
  {
    // A few records wait at most: a writer that runs ahead waits for the
    // replay, so that the records held stay few.
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return logs_.size() < kWaiting; });
    logs_.push_back(std::move(log));
  }
  changed_.notify_all();
}

void RecordReplay::Drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return logs_.empty() && !busy_; });
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void RecordReplay::Replay() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return ending_ || !logs_.empty(); });
    if (logs_.empty()) return;
    std::string log = std::move(logs_.front());
    logs_.pop_front();
    busy_ = true;
    lock.unlock();
    std::exception_ptr failure;
    try {
      ReplayRecord(log, recorder_);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    busy_ = false;
    // After a failure the record is given up: what follows is not replayed.
    if (failure && !failure_) failure_ = failure;
    if (failure_) logs_.clear();
    changed_.notify_all();
  }
}

PieceWriter::PieceWriter(const RunContext& run, ScriptStream& out, PieceReading reading,
                         const std::function<void()>& first_key, ReadingFacts& facts)
    : run_(run), out_(out), reading_(reading), first_key_(first_key), facts_(facts) {
  if (out_.Recorder() != nullptr) records_.emplace(*out_.Recorder());
  if (run_.context == ShellContext::On) context_keys_.emplace(run_.text.text);
}

std::string PieceWriter::Write(Piece& source, std::future<BufferedPiece>& result) {
  BufferedPiece piece = result.get();
  if (stopped_) return std::move(piece.script);
  // Every piece but the first was converted for a script of nothing before
  // it. Warnings of long key names depend on the keys before: such a piece
  // is converted again from where the last one left the notes.
  bool exact = written_ == 0;
  if (!exact && piece.facts.key_names.WarningsGiven() != 0) {
    piece = ConvertBufferedPiece(
        run_, source.bytes.View(), source.read_failure, reading_, records_.has_value(),
        PieceStart{out_.PluginMacrosWritten(), facts_.key_names}, std::move(piece.script));
    exact = true;
  }
  if (piece.facts.any_key && first_key_) first_key_();
  WriteScript(piece);
  if (context_keys_) context_keys_->Replay(piece.context_notes);
  out_.NoteUnbreakableLines(piece.unbreakable_lines);
  // With copies of the warnings, WriteScript gave the piece's warnings again.
  if (!piece.copies_warnings && !piece.messages.empty()) {
    run_.messages.WriteConverted(piece.messages);
  }
  if (records_) records_->Add(std::move(piece.record));
  run_.type_losses.Append(piece.type_losses);
  AppendFacts(piece.facts, exact ? KeyNamesFrom::AfterEarlier : KeyNamesFrom::FreshStart);
  return std::move(piece.script);
}

void PieceWriter::WriteScript(const BufferedPiece& piece) {
  // What the piece wrote that the script before it changes, in the order it
  // came: stretches cut out or preceded by other lines, and the warnings,
  // given again where they came so that their copies land there.
  struct Mend {
    std::size_t order;  // twice the warnings before it; a warning's is odd
    std::size_t at;
    std::size_t cut = 0;
    std::string_view lines;
    const PieceWarning* warning = nullptr;
  };
  std::vector<Mend> mends;
  const auto warnings_before = [&piece](bool PieceWarning::*after) {
    std::size_t count = 0;
    for (const PieceWarning& warning : piece.warnings) count += warning.*after ? 0 : 1;
    return 2 * count;
  };
  if (piece.frame_first && out_.Frame().Open()) {
    // The piece's frame began off, the script's is on: the piece's first
    // switch on is one too many, or its first line outside the frame
    // lacks the switch off.
    const ViewFrame::FirstLine& first = *piece.frame_first;
    const std::size_t order = warnings_before(&PieceWarning::after_frame_first);
    if (first.view64) {
      mends.push_back({order, first.position, ConvertedSwitchLines(true).size(), {}, nullptr});
    } else {
      mends.push_back({order, first.position, 0, ConvertedSwitchLines(false), nullptr});
    }
  }
  if (piece.plugin_macros && out_.PluginMacrosWritten()) {
    // The script holds the macros already: the piece's copy is left out.
    mends.push_back({warnings_before(&PieceWarning::after_plugin_macros),
                     piece.plugin_macros->begin,
                     piece.plugin_macros->end - piece.plugin_macros->begin,
                     {},
                     nullptr});
  } else if (piece.plugin_macros) {
    out_.MarkPluginMacrosWritten();
  }
  for (std::size_t i = 0; i < piece.warnings.size(); ++i) {
    mends.push_back({2 * i + 1, piece.warnings[i].at, 0, {}, &piece.warnings[i]});
  }
  // Between the same warnings the frame's line and the macros keep their
  // places in the script; at one place the frame's line came first.
  std::stable_sort(mends.begin(), mends.end(), [](const Mend& a, const Mend& b) {
    return a.order != b.order ? a.order < b.order : a.at < b.at;
  });
  const std::string_view script = piece.script;
  std::size_t from = 0;
  for (const Mend& mend : mends) {
    out_.WriteConverted(script.substr(from, mend.at - from));
    if (mend.warning != nullptr) run_.messages.Warning(mend.warning->text);
    if (!mend.lines.empty()) out_.WriteConverted(mend.lines);
    from = mend.at + mend.cut;
  }
  out_.WriteConverted(script.substr(from));
  if (piece.frame_first) out_.Frame().Resume(piece.frame_open);
}

void PieceWriter::ConvertRestHere(InputFile& input) {
  if (stopped_) return;
  // The rest writes its own record, after the pieces' ones.
  if (records_) records_->Drain();
  std::string context_notes;
  const ReadingFacts rest =
      ConvertStreamedPiece(run_, out_, input, reading_, facts_.key_names, first_key_,
                           context_keys_ ? &context_notes : nullptr);
  if (context_keys_) context_keys_->Replay(context_notes);
  AppendFacts(rest, KeyNamesFrom::AfterEarlier);
}

void PieceWriter::Finish() {
  if (records_) records_->Drain();
}

void PieceWriter::AppendFacts(const ReadingFacts& piece, KeyNamesFrom key_names_from) {
  ++written_;
  facts_.Append(piece, key_names_from);
  // The pieces' own counts saw only their keys.
  if (context_keys_) facts_.merged_keys_warning = context_keys_->Warning();
  if (piece.ended_at_nul) stopped_ = true;
  if (piece.failure) {
    stopped_ = true;
    std::rethrow_exception(piece.failure);
  }
}

}  // namespace kalvoren
