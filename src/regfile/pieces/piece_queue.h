// The queue between the reading thread and the thread that writes the
// pieces (see piece_reader.h): the pieces in the file's order, each as a
// worker converts it, at most a set number held at once, so that the
// reading waits while the writing is behind; and the lists of buffers that
// pieces written leave for pieces still to read.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "regfile/pieces/piece_converter.h"
#include "regfile/reading/utf16_decoder.h"

namespace kalvoren {

// The bytes of a piece, read into storage that is not cleared first.
struct PieceBytes {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
  std::size_t capacity = 0;

  [[nodiscard]] std::string_view View() const { return {data.get(), size}; }
  // Room for `wanted` bytes at least, those held kept.
  void Reserve(std::size_t wanted);
};

// A piece read. Its bytes stay for a second conversion; its buffers are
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
  std::string script_buffer;  // the room the piece's script is written into
  // The code page's forms of UTF-16 units, kept for the pieces after it.
  std::unique_ptr<AnsiUnitForms> unit_forms;
  std::promise<BufferedPiece> result;
};

// What the reading hands on, in the file's order.
struct PieceInOrder {
  enum class Kind {
    Converting,       // a piece a worker converts: its result comes
    RestOnOneThread,  // the bytes with which the rest of the file begins, to be
                      // converted on the writing thread (a stretch with no place
                      // to cut); the rest is read from the file after them
    ReadingFailed,    // a failure of the reading itself (memory)
  };
  Kind kind = Kind::Converting;
  std::shared_ptr<Piece> piece;
  std::future<BufferedPiece> result;  // Converting
  std::exception_ptr failure;         // ReadingFailed
};

class PieceQueue {
 public:
  // At most `room` pieces are held before they are taken.
  explicit PieceQueue(std::size_t room) : room_(room) {}

  // Waits until another piece may be held; false once the queue is
  // stopped.
  [[nodiscard]] bool WaitForRoom();
  // Adds `piece` after those held, whatever room is left.
  void Push(PieceInOrder piece);
  // No piece comes after those held.
  void Close();
  // The next piece; none once the queue is closed and empty.
  [[nodiscard]] std::optional<PieceInOrder> Pop();
  // Ends the waits for room: what is not taken yet is dropped.
  void Stop();

 private:
  std::size_t room_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<PieceInOrder> pieces_;
  bool closed_ = false;
  bool stopped_ = false;
};

// The buffers of pieces written, for pieces still to read: their bytes'
// storage, the room of their scripts and their tables of the code page's
// forms of UTF-16 units.
class FreeBuffers {
 public:
  // Keeps the buffers of `piece`, and `script_buffer`, the room of its
  // script.
  void Keep(Piece& piece, std::string script_buffer);
  // A new piece with buffers kept before, where there are; with a table of
  // unit forms when `unit_forms` is set.
  [[nodiscard]] std::shared_ptr<Piece> NewPiece(bool unit_forms);

 private:
  std::mutex mutex_;
  std::vector<PieceBytes> piece_bytes_;
  std::vector<std::string> script_buffers_;
  std::vector<std::unique_ptr<AnsiUnitForms>> unit_forms_;
};

}  // namespace kalvoren
