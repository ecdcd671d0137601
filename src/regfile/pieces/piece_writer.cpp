#include "regfile/pieces/piece_writer.h"

#include <string_view>
#include <utility>

namespace kalvoren {
namespace {

constexpr std::size_t kWaiting = 4;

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
                         const std::function<void()>& first_key, PieceFacts& facts)
    : run_(run), out_(out), reading_(reading), first_key_(first_key), facts_(facts) {
  if (out_.Recorder() != nullptr) records_.emplace(*out_.Recorder());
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
  const std::string_view script = piece.script;
  if (piece.plugin_macros && out_.PluginMacrosWritten()) {
    // The script holds the macros already: the piece's copy is left out.
    out_.WriteConverted(script.substr(0, piece.plugin_macros->begin));
    out_.WriteConverted(script.substr(piece.plugin_macros->end));
  } else {
    out_.WriteConverted(script);
    if (piece.plugin_macros) out_.MarkPluginMacrosWritten();
  }
  out_.NoteUnbreakableLines(piece.unbreakable_lines);
  if (!piece.messages.empty()) run_.messages.WriteConverted(piece.messages);
  if (records_) records_->Add(std::move(piece.record));
  run_.type_losses.Append(piece.type_losses);
  Take(piece.facts, exact);
  return std::move(piece.script);
}

void PieceWriter::Stream(InputFile& input) {
  if (stopped_) return;
  // The rest writes its own record, after the pieces' ones.
  if (records_) records_->Drain();
  Take(ConvertPiece(run_, out_, input, reading_, facts_.key_names, first_key_), true);
}

void PieceWriter::Finish() {
  if (records_) records_->Drain();
}

void PieceWriter::Take(const PieceFacts& piece, bool key_names_exact) {
  ++written_;
  facts_.losses.keys += piece.losses.keys;
  facts_.losses.values += piece.losses.values;
  facts_.skipped.Append(piece.skipped);
  if (key_names_exact) {
    facts_.key_names = piece.key_names;
  } else {
    facts_.key_names.Continue(piece.key_names);
  }
  if (!piece.last_key.empty()) facts_.last_key = piece.last_key;
  facts_.any_key = facts_.any_key || piece.any_key;
  facts_.saw_wow64_keys = facts_.saw_wow64_keys || piece.saw_wow64_keys;
  facts_.ended_at_nul = piece.ended_at_nul;
  facts_.ended_in_line = piece.ended_in_line;
  facts_.odd_byte_count = piece.odd_byte_count;
  if (piece.ended_at_nul) stopped_ = true;
  if (piece.failure) {
    stopped_ = true;
    std::rethrow_exception(piece.failure);
  }
}

}  // namespace kalvoren
