// Reading a REG file into pieces for the threads (see piece_conversion.h):
// each piece ends before a key line that may begin a piece (piece_cuts.h);
// it goes to a worker of the pool and is handed on, in the file's order, to
// the caller, who writes it. The reading runs on a thread of its own, so
// that it goes on while the caller writes; at most one piece per worker and
// two more are held. A regular file is read at offsets: the reading thread
// reads only a window where a piece should end, to find its cut, and each
// worker reads its own piece, so that the copying of the file's bytes is
// shared out too. Other inputs are read front to back by the reading
// thread, which cuts what it read.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/worker_pool.h"
#include "platform/file_system.h"
#include "platform/text.h"
#include "regfile/pieces/reg_piece.h"
#include "script/run_context.h"

namespace kalvoren {

// The size a piece is read to before it is cut; small enough that two per
// worker stay within a few megabytes, large enough that a piece's own costs
// (a converter, a thread's wake-up) vanish beside its bytes'.
inline constexpr std::size_t kPieceBytes = 256 * 1024;
// A piece grown this far without a place to cut ends the threads.
inline constexpr std::size_t kLongestPiece = 8 * 1024 * 1024;

// The bytes of a piece, read into storage that is not cleared first.
struct PieceBytes {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
  std::size_t capacity = 0;

  [[nodiscard]] std::string_view View() const { return {data.get(), size}; }
  // Room for `wanted` bytes at least, those held kept.
  void Reserve(std::size_t wanted);
};

// A piece read. Its bytes stay for a second conversion; its storage is
// reused for a later piece once it is written, never the piece itself,
// which its worker may still hold a moment.
struct Piece {
  PieceBytes bytes;
  std::exception_ptr read_failure;  // thrown after its last byte
  // Read at offsets: where the piece begins in the file, and where it ends
  // (kToTheEnd: the file's end); the worker reads what `bytes` lacks.
  static constexpr std::uint64_t kToTheEnd = ~std::uint64_t{0};
  bool read_at = false;
  std::uint64_t offset = 0;
  std::uint64_t end = 0;
  std::string storage;  // for the piece's script
  // The code page's forms of UTF-16 units, kept for the pieces after it.
  std::unique_ptr<AnsiUnitForms> forms;
  std::promise<BufferedPiece> result;
};

// What the reader hands on: a piece a worker converts, or the bytes with
// which the rest of the file begins when it goes on one thread (a stretch
// with no place to cut; the rest is read from the file after them), or a
// failure of the reader itself (memory).
struct HandedPiece {
  enum class Kind { Converted, Rest, Failure };
  Kind kind = Kind::Converted;
  std::shared_ptr<Piece> piece;
  std::future<BufferedPiece> result;  // Converted
  std::exception_ptr failure;         // Failure
};

class PieceReader {
 public:
  // Reads `file`, whose bytes after its byte order mark begin with `first`
  // (read already, from the offset `first_offset` on), for `threads`
  // workers, which keep a record of the pieces' lines when `records` is
  // set.
  PieceReader(const RunContext& run, InputFile& file, std::string_view first,
              std::uint64_t first_offset, PieceReading reading, std::size_t threads, bool records);
  ~PieceReader();
  PieceReader(const PieceReader&) = delete;
  PieceReader& operator=(const PieceReader&) = delete;

  // Reads a piece's worth on the calling thread. True when the file ended
  // within it: it is then all in Held(), with the read's failure, if any, in
  // ReadFailure(), and no thread is started.
  [[nodiscard]] bool EndsWithinOnePiece();
  [[nodiscard]] std::string_view Held() const { return current_->bytes.View(); }
  [[nodiscard]] std::exception_ptr ReadFailure() const { return read_failure_; }

  // Starts the workers and the reading thread.
  void Start();
  // The next piece in the file's order; none after the last one.
  [[nodiscard]] std::optional<HandedPiece> Next();
  // The storage of a piece written, for a later one.
  void Recycle(Piece& piece, std::string storage);
  // Ends the reading; what it has not handed on is dropped.
  void Stop();

 private:
  // The reading thread's work, front to back or at offsets; a failure they
  // throw is handed on after the pieces before it.
  void ReadAll();
  void ReadAllAt();
  // Waits until another piece may be held; false when the reading was
  // stopped.
  [[nodiscard]] bool WaitForRoom();
  // Reads at `offset` into window_, as much as it holds; a short window
  // ends at the file's end.
  void ReadWindow(std::uint64_t offset);
  // Hands on the current piece, [offset_, end) of the file, to be read and
  // converted by a worker.
  bool DispatchAt(std::uint64_t end);
  // Starts converting `piece` on a worker.
  void Submit(const std::shared_ptr<Piece>& piece);
  // Reads until the piece holds wanted_ bytes or the file ends.
  void Fill();
  // Hands on the first `size` bytes of the current piece, to be converted
  // by a worker; the bytes after them begin the next piece. False when the
  // reading was stopped.
  bool Dispatch(std::size_t size, std::exception_ptr failure);
  void Hand(HandedPiece handed);
  std::shared_ptr<Piece> NewPiece();

  const RunContext& run_;
  InputFile& file_;
  PieceReading reading_;
  std::size_t threads_;
  std::size_t piece_bytes_;
  std::size_t longest_;
  std::size_t read_bytes_;
  std::size_t window_bytes_;
  bool records_;

  std::shared_ptr<Piece> current_;
  std::uint64_t offset_;  // where the current piece's bytes begin in the file
  std::string window_;    // read at offsets: where a piece should end
  std::exception_ptr read_failure_;
  bool at_end_ = false;
  std::size_t wanted_;
  std::size_t searched_ = 0;  // of the current piece's bytes, searched for a cut

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<HandedPiece> handed_;
  std::vector<PieceBytes> spare_bytes_;
  std::vector<std::string> spare_storage_;
  std::vector<std::unique_ptr<AnsiUnitForms>> spare_forms_;
  bool done_ = false;
  bool stopping_ = false;
  // The workers outlive the reading thread, which hands them pieces.
  std::optional<WorkerPool> workers_;
  std::thread reading_thread_;
};

}  // namespace kalvoren
