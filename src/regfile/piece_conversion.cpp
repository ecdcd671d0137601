#include "regfile/piece_conversion.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/worker_pool.h"
#include "platform/text.h"
#include "regfile/piece_cuts.h"
#include "script/key_filter.h"

namespace kalvoren {
namespace {

// Read from the file at a time while a piece fills.
constexpr std::size_t kReadBytes = 128 * 1024;
// When a piece grows for want of a cut, the search for one goes back this
// far into what was searched before: enough for a key line that was not
// whole then. A longer one is passed over, which costs a cut and nothing
// else.
constexpr std::size_t kSearchedAgain = 4096;

// The bytes of a piece, read into storage that is not cleared first.
struct PieceBytes {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
  std::size_t capacity = 0;

  [[nodiscard]] std::string_view View() const { return {data.get(), size}; }
  // Room for `capacity` bytes, those held kept.
  void Reserve(std::size_t wanted) {
    if (capacity >= wanted) return;
    wanted = std::max(wanted, 2 * capacity);
    auto bigger = std::make_unique_for_overwrite<char[]>(wanted);
    if (size != 0) std::memcpy(bigger.get(), data.get(), size);
    data = std::move(bigger);
    capacity = wanted;
  }
};

// A piece handed to a worker. Its bytes stay for a second conversion, and
// its storage is reused for a later piece once it is written.
struct Piece {
  PieceBytes bytes;
  std::exception_ptr read_failure;
  std::string storage;  // for the piece's script
  std::promise<BufferedPiece> result;
};

struct InFlight {
  std::shared_ptr<Piece> piece;
  std::future<BufferedPiece> result;
};

// Writes the pieces into the run's outputs in the file's order.
class PieceWriter {
 public:
  PieceWriter(const RunContext& run, ScriptStream& out, PieceReading reading,
              const std::function<void()>& first_key, PieceFacts& facts)
      : run_(run), out_(out), reading_(reading), first_key_(first_key), facts_(facts) {}

  // Once a NUL ended the text or a failure came, the pieces after it count
  // for nothing.
  [[nodiscard]] bool Stopped() const { return stopped_; }

  // Returns the storage of the piece's script, for another piece.
  std::string Write(InFlight& flight);
  // The rest of the file from `input`, streamed into the outputs themselves.
  void Stream(InputFile& input);

 private:
  void Take(const PieceFacts& piece, bool key_names_exact);

  const RunContext& run_;
  ScriptStream& out_;
  PieceReading reading_;
  const std::function<void()>& first_key_;
  PieceFacts& facts_;
  std::size_t written_ = 0;
  bool stopped_ = false;
};

std::string PieceWriter::Write(InFlight& flight) {
  BufferedPiece piece = flight.result.get();
  if (stopped_) return std::move(piece.script);
  const bool records = out_.Recorder() != nullptr;
  // Every piece but the first was converted for a script of nothing before
  // it. Warnings of long key names depend on the keys before: such a piece
  // is converted again from where the last one left the notes.
  bool exact = written_ == 0;
  if (!exact && piece.facts.key_names.WarningsGiven() != 0) {
    piece = ConvertBufferedPiece(
        run_, flight.piece->bytes.View(), flight.piece->read_failure, reading_, records,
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
  if (records) ReplayRecord(piece.record, *out_.Recorder());
  run_.type_losses.Append(piece.type_losses);
  Take(piece.facts, exact);
  return std::move(piece.script);
}

void PieceWriter::Stream(InputFile& input) {
  if (stopped_) return;
  Take(ConvertPiece(run_, out_, input, reading_, facts_.key_names, first_key_), true);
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

}  // namespace

bool ConvertsInPieces(const RunContext& run, RegFileMode mode) {
  if (run.view != RegistryView::Default || run.context != ShellContext::Off) return false;
  // A filter that is set but empty does not rule out pieces.
  if ((run.filter != nullptr && !run.filter->Empty()) || run.capture != nullptr) return false;
  if (run.messages.CopiesWarnings()) return false;
  return mode != RegFileMode::Ansi || AnsiByteUpperTable() != nullptr;
}

void ConvertInPieces(const RunContext& run, ScriptStream& out, InputFile& file,
                     std::string_view first, PieceReading reading, std::size_t threads,
                     const std::function<void()>& first_key, PieceFacts& facts) {
  PieceWriter writer(run, out, reading, first_key, facts);
  const bool records = out.Recorder() != nullptr;
  const std::size_t most_in_flight = 2 * threads;
  const std::size_t piece_bytes = run.piece_sizes.piece != 0 ? run.piece_sizes.piece : kPieceBytes;
  const std::size_t longest =
      run.piece_sizes.longest != 0 ? run.piece_sizes.longest : kLongestPiece;
  const std::size_t read_bytes = std::min(piece_bytes, kReadBytes);
  // Declared before the pieces in flight, so that its threads end (and
  // with them every use of a piece) only after the pieces are let go.
  std::optional<WorkerPool> pool;
  std::deque<InFlight> flight;
  // The storage of pieces written, which the next ones take. A piece's
  // own object is never reused: its worker may still hold it a moment.
  std::vector<PieceBytes> spare_bytes;
  std::vector<std::string> spare_storage;
  const auto write_front = [&] {
    InFlight front = std::move(flight.front());
    flight.pop_front();
    spare_storage.push_back(writer.Write(front));
    spare_bytes.push_back(std::move(front.piece->bytes));
  };
  const auto new_piece = [&] {
    auto piece = std::make_shared<Piece>();
    if (!spare_bytes.empty()) {
      piece->bytes = std::move(spare_bytes.back());
      spare_bytes.pop_back();
      piece->bytes.size = 0;
    }
    if (!spare_storage.empty()) {
      piece->storage = std::move(spare_storage.back());
      spare_storage.pop_back();
    }
    return piece;
  };

  std::shared_ptr<Piece> current = new_piece();
  current->bytes.Reserve(std::max(first.size(), piece_bytes + read_bytes));
  std::memcpy(current->bytes.data.get(), first.data(), first.size());
  current->bytes.size = first.size();
  // `current`, its first `size` bytes, goes to a worker as the next piece;
  // the bytes after them begin the piece after it.
  const auto dispatch = [&](std::size_t size, std::exception_ptr failure) {
    std::shared_ptr<Piece> next = new_piece();
    const std::size_t rest = current->bytes.size - size;
    next->bytes.Reserve(std::max(rest, piece_bytes) + read_bytes);
    if (rest != 0) std::memcpy(next->bytes.data.get(), current->bytes.data.get() + size, rest);
    next->bytes.size = rest;
    current->bytes.size = size;
    current->read_failure = std::move(failure);
    flight.push_back(InFlight{current, current->result.get_future()});
    if (!pool) pool.emplace(threads);
    pool->Submit([&run, piece = current, reading, records] {
      try {
        piece->result.set_value(ConvertBufferedPiece(run, piece->bytes.View(), piece->read_failure,
                                                     reading, records, PieceStart{},
                                                     std::move(piece->storage)));
      } catch (...) {
        piece->result.set_exception(std::current_exception());
      }
    });
    current = std::move(next);
  };

  std::exception_ptr read_failure;
  bool at_end = false;
  std::size_t wanted = piece_bytes;
  std::size_t searched = 0;  // of the piece's bytes, searched for a cut already
  while (!writer.Stopped()) {
    PieceBytes& bytes = current->bytes;
    while (!at_end && bytes.size < wanted) {
      bytes.Reserve(bytes.size + read_bytes);
      std::size_t count = 0;
      try {
        count = file.Read(bytes.data.get() + bytes.size, read_bytes);
      } catch (...) {
        // Thrown where a one-thread run meets it: after the pieces before.
        read_failure = std::current_exception();
      }
      bytes.size += count;
      if (count == 0) at_end = true;
    }
    if (at_end && pool) {
      // The last piece; a failure to read even its first byte still comes
      // after the pieces before it.
      if (bytes.size != 0 || read_failure) dispatch(bytes.size, read_failure);
      break;
    }
    if (at_end) {
      // A file of one piece: converted at once, with no thread to start.
      HeldInput input(bytes.View(), nullptr, read_failure);
      writer.Stream(input);
      return;
    }
    const std::size_t from = searched > kSearchedAgain ? searched - kSearchedAgain : 0;
    const std::size_t cut = LastPieceStart(bytes.View(), reading.mode, from);
    if (cut == std::string::npos || cut == 0) {
      if (bytes.size < longest) {
        searched = bytes.size;
        wanted = bytes.size + piece_bytes;
        continue;
      }
      // No place to cut in sight: the rest goes on one thread, streamed.
      while (!flight.empty()) write_front();
      HeldInput input(bytes.View(), &file);
      writer.Stream(input);
      return;
    }
    dispatch(cut, nullptr);
    searched = 0;
    wanted = piece_bytes;
    while (flight.size() >= most_in_flight) write_front();
  }
  while (!flight.empty()) write_front();
}

}  // namespace kalvoren
