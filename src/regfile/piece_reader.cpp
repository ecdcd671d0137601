#include "regfile/piece_reader.h"

#include <algorithm>
#include <cstring>

#include "regfile/piece_cuts.h"

namespace kalvoren {
namespace {

// Read from the file at a time while a piece fills.
constexpr std::size_t kReadBytes = 128 * 1024;
// When a piece grows for want of a cut, the search for one goes back this
// far into what was searched before: enough for a key line that was not
// whole then. A longer one is passed over, which costs a cut and nothing
// else.
constexpr std::size_t kSearchedAgain = 4096;
// Pieces read beyond one per worker, so that a worker that finishes finds
// the next one read.
constexpr std::size_t kReadAhead = 2;

}  // namespace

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

PieceReader::PieceReader(const RunContext& run, InputFile& file, std::string_view first,
                         PieceReading reading, std::size_t threads, bool records)
    : run_(run),
      file_(file),
      reading_(reading),
      threads_(threads),
      piece_bytes_(run.piece_sizes.piece != 0 ? run.piece_sizes.piece : kPieceBytes),
      longest_(run.piece_sizes.longest != 0 ? run.piece_sizes.longest : kLongestPiece),
      read_bytes_(std::min(piece_bytes_, kReadBytes)),
      records_(records),
      current_(std::make_shared<Piece>()),
      wanted_(piece_bytes_) {
  current_->bytes.Reserve(std::max(first.size(), piece_bytes_ + read_bytes_));
  std::memcpy(current_->bytes.data.get(), first.data(), first.size());
  current_->bytes.size = first.size();
}

PieceReader::~PieceReader() {
  Stop();
  if (reading_thread_.joinable()) reading_thread_.join();
}

bool PieceReader::EndsWithinOnePiece() {
  Fill();
  return at_end_;
}

void PieceReader::Start() {
  workers_.emplace(threads_);
  reading_thread_ = std::thread([this] { ReadAll(); });
}

std::optional<HandedPiece> PieceReader::Next() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !handed_.empty() || done_; });
  if (handed_.empty()) return std::nullopt;
  HandedPiece next = std::move(handed_.front());
  handed_.pop_front();
  lock.unlock();
  changed_.notify_all();  // room for another piece
  return next;
}

void PieceReader::Recycle(PieceBytes bytes, std::string storage) {
  const std::lock_guard<std::mutex> lock(mutex_);
  spare_bytes_.push_back(std::move(bytes));
  spare_storage_.push_back(std::move(storage));
}

void PieceReader::Stop() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
}

void PieceReader::Fill() {
  PieceBytes& bytes = current_->bytes;
  while (!at_end_ && bytes.size < wanted_) {
    bytes.Reserve(bytes.size + read_bytes_);
    std::size_t count = 0;
    try {
      count = file_.Read(bytes.data.get() + bytes.size, read_bytes_);
    } catch (...) {
      // Thrown where a one-thread run meets it: after the pieces before.
      read_failure_ = std::current_exception();
    }
    bytes.size += count;
    if (count == 0) at_end_ = true;
  }
}

void PieceReader::ReadAll() {
  try {
    for (;;) {
      Fill();
      const PieceBytes& bytes = current_->bytes;
      if (at_end_) {
        // The last piece; a failure to read even its first byte still
        // comes after the pieces before it.
        if (bytes.size != 0 || read_failure_) (void)Dispatch(bytes.size, read_failure_);
        break;
      }
      const std::size_t from = searched_ > kSearchedAgain ? searched_ - kSearchedAgain : 0;
      const std::size_t cut = LastPieceStart(bytes.View(), reading_.mode, from);
      if (cut == std::string_view::npos || cut == 0) {
        if (bytes.size < longest_) {
          searched_ = bytes.size;
          wanted_ = bytes.size + piece_bytes_;
          continue;
        }
        // No place to cut in sight: the rest goes on one thread.
        Hand(HandedPiece{HandedPiece::Kind::Rest, current_, {}, nullptr});
        break;
      }
      if (!Dispatch(cut, nullptr)) break;
      searched_ = 0;
      wanted_ = piece_bytes_;
    }
  } catch (...) {
    Hand(HandedPiece{HandedPiece::Kind::Failure, nullptr, {}, std::current_exception()});
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  changed_.notify_all();
}

bool PieceReader::Dispatch(std::size_t size, std::exception_ptr failure) {
  {
    // At most one piece per worker, and kReadAhead, are held before they
    // are written.
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return stopping_ || handed_.size() < threads_ + kReadAhead; });
    if (stopping_) return false;
  }
  std::shared_ptr<Piece> next = NewPiece();
  const std::size_t rest = current_->bytes.size - size;
  next->bytes.Reserve(std::max(rest, piece_bytes_) + read_bytes_);
  if (rest != 0) std::memcpy(next->bytes.data.get(), current_->bytes.data.get() + size, rest);
  next->bytes.size = rest;
  current_->bytes.size = size;
  current_->read_failure = std::move(failure);
  HandedPiece handed{HandedPiece::Kind::Converted, current_, current_->result.get_future(), {}};
  workers_->Submit([&run = run_, piece = current_, reading = reading_, records = records_] {
    try {
      piece->result.set_value(ConvertBufferedPiece(run, piece->bytes.View(), piece->read_failure,
                                                   reading, records, PieceStart{},
                                                   std::move(piece->storage)));
    } catch (...) {
      piece->result.set_exception(std::current_exception());
    }
  });
  Hand(std::move(handed));
  current_ = std::move(next);
  return true;
}

void PieceReader::Hand(HandedPiece handed) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    handed_.push_back(std::move(handed));
  }
  changed_.notify_all();
}

std::shared_ptr<Piece> PieceReader::NewPiece() {
  auto piece = std::make_shared<Piece>();
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!spare_bytes_.empty()) {
    piece->bytes = std::move(spare_bytes_.back());
    spare_bytes_.pop_back();
    piece->bytes.size = 0;
  }
  if (!spare_storage_.empty()) {
    piece->storage = std::move(spare_storage_.back());
    spare_storage_.pop_back();
  }
  return piece;
}

}  // namespace kalvoren
