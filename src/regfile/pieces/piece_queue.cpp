/*
 * Passes pieces between threads under one mutex, with a single condition variable for both waits,
 * for room and for a piece. Push does not check the room, so WaitForRoom comes before it; Close
 * must follow the last piece, or Pop waits forever on the emptied queue.
 */
#include "regfile/pieces/piece_queue.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kalvoren {

// With a capacity of 100, asking for 120 gives 200 and asking for 300 gives 300.
void PieceBytes::Reserve(std::size_t wanted) {
  if (capacity >= wanted) return;
  // Doubling, so that a piece that grows for want of a cut is copied a
  // few times only.
  wanted = std::max(wanted, 2 * capacity);
  auto bigger = std::make_unique_for_overwrite<char[]>(wanted);
  if (size != 0) std::memcpy(bigger.get(), data.get(), size);
  data = std::move(bigger);
  capacity = wanted;
}

bool PieceQueue::WaitForRoom() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return stopped_ || pieces_.size() < room_; });
  return !stopped_;
}

void PieceQueue::Push(PieceInOrder piece) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    pieces_.push_back(std::move(piece));
  }
  // Both waits share changed_, so waking one thread could pick the wrong one.
  changed_.notify_all();
}

void PieceQueue::Close() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

std::optional<PieceInOrder> PieceQueue::Pop() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !pieces_.empty() || closed_; });
  // Empty here means closed; pieces held at Close still come out first.
  if (pieces_.empty()) return std::nullopt;
  PieceInOrder next = std::move(pieces_.front());
  pieces_.pop_front();
  lock.unlock();
  changed_.notify_all();  // room for another piece
  return next;
}

// Pop does not look at stopped_: a thread waiting there still needs Push or Close.
void PieceQueue::Stop() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
}

// Takes the bytes out of `piece`, so no conversion may need them any more.
void FreeBuffers::Keep(Piece& piece, std::string script_buffer) {
  const std::lock_guard<std::mutex> lock(mutex_);
  piece_bytes_.push_back(std::move(piece.bytes));
  script_buffers_.push_back(std::move(script_buffer));
  if (piece.unit_forms) unit_forms_.push_back(std::move(piece.unit_forms));
}

std::shared_ptr<Piece> FreeBuffers::NewPiece(bool unit_forms) {
  auto piece = std::make_shared<Piece>();
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!piece_bytes_.empty()) {
    piece->bytes = std::move(piece_bytes_.back());
    piece_bytes_.pop_back();
    // The capacity stays, so Reserve may need no allocation.
    piece->bytes.size = 0;
  }
  if (!script_buffers_.empty()) {
    piece->script_buffer = std::move(script_buffers_.back());
    script_buffers_.pop_back();
  }
  if (unit_forms) {
    if (!unit_forms_.empty()) {
      piece->unit_forms = std::move(unit_forms_.back());
      unit_forms_.pop_back();
    } else {
      piece->unit_forms = std::make_unique<AnsiUnitForms>();
    }
  }
  return piece;
}

}  // namespace kalvoren
