#include "regfile/pieces/piece_reader.h"

#include <algorithm>
#include <cstring>

#include "regfile/pieces/piece_cuts.h"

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
// Read at offsets, the window where a piece should end holds this much
// beyond kSearchedAgain; less for smaller pieces (in tests).
constexpr std::size_t kWindowBytes = 64 * 1024;

// Reads what `piece` lacks of its bytes at its offsets; a failure becomes the
// piece's, thrown after the bytes that came before it.
void ReadPieceAt(InputFile& file, Piece& piece) {
  PieceBytes& bytes = piece.bytes;
  const std::uint64_t wanted = piece.end == Piece::kToTheEnd ? 0 : piece.end - piece.offset;
  try {
    for (;;) {
      std::size_t room = kReadBytes;
      if (piece.end != Piece::kToTheEnd) {
        if (bytes.size >= wanted) return;
        room =
            static_cast<std::size_t>(std::min<std::uint64_t>(wanted - bytes.size, kReadBytes * 8));
      }
      bytes.Reserve(bytes.size + room);
      const std::size_t count =
          file.ReadAt(piece.offset + bytes.size, bytes.data.get() + bytes.size, room);
      if (count == 0) return;
      bytes.size += count;
    }
  } catch (...) {
    piece.read_failure = std::current_exception();
  }
}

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
                         std::uint64_t first_offset, PieceReading reading, std::size_t threads,
                         bool records)
    : run_(run),
      file_(file),
      reading_(reading),
      threads_(threads),
      piece_bytes_(run.piece_sizes.piece != 0 ? run.piece_sizes.piece : kPieceBytes),
      longest_(run.piece_sizes.longest != 0 ? run.piece_sizes.longest : kLongestPiece),
      read_bytes_(std::min(piece_bytes_, kReadBytes)),
      window_bytes_(kSearchedAgain +
                    std::min(kWindowBytes, std::max<std::size_t>(piece_bytes_, 64))),
      records_(records),
      current_(std::make_shared<Piece>()),
      offset_(first_offset),
      wanted_(piece_bytes_) {
  if (reading_.mode != RegFileMode::Ansi) current_->forms = std::make_unique<AnsiUnitForms>();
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
  reading_thread_ = std::thread([this] {
    try {
      if (file_.ReadsAt()) {
        ReadAllAt();
      } else {
        ReadAll();
      }
    } catch (...) {
      Hand(HandedPiece{HandedPiece::Kind::Failure, nullptr, {}, std::current_exception()});
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
  });
}

bool PieceReader::WaitForRoom() {
  // At most one piece per worker, and kReadAhead, are held before they are
  // written.
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return stopping_ || handed_.size() < threads_ + kReadAhead; });
  return !stopping_;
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

void PieceReader::Recycle(Piece& piece, std::string storage) {
  const std::lock_guard<std::mutex> lock(mutex_);
  spare_bytes_.push_back(std::move(piece.bytes));
  spare_storage_.push_back(std::move(storage));
  if (piece.forms) spare_forms_.push_back(std::move(piece.forms));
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
}

bool PieceReader::Dispatch(std::size_t size, std::exception_ptr failure) {
  if (!WaitForRoom()) return false;
  std::shared_ptr<Piece> next = NewPiece();
  const std::size_t rest = current_->bytes.size - size;
  next->bytes.Reserve(std::max(rest, piece_bytes_) + read_bytes_);
  if (rest != 0) std::memcpy(next->bytes.data.get(), current_->bytes.data.get() + size, rest);
  next->bytes.size = rest;
  current_->bytes.size = size;
  current_->read_failure = std::move(failure);
  Submit(current_);
  current_ = std::move(next);
  return true;
}

void PieceReader::Submit(const std::shared_ptr<Piece>& piece) {
  HandedPiece handed{HandedPiece::Kind::Converted, piece, piece->result.get_future(), {}};
  workers_->Submit([&run = run_, &file = file_, piece, reading = reading_, records = records_] {
    try {
      if (piece->read_at) ReadPieceAt(file, *piece);
      piece->result.set_value(ConvertBufferedPiece(run, piece->bytes.View(), piece->read_failure,
                                                   reading, records, PieceStart{},
                                                   std::move(piece->storage), piece->forms.get()));
    } catch (...) {
      piece->result.set_exception(std::current_exception());
    }
  });
  Hand(std::move(handed));
}

void PieceReader::ReadWindow(std::uint64_t offset) {
  window_.resize(window_bytes_);
  std::size_t size = 0;
  while (size < window_bytes_) {
    const std::size_t count =
        file_.ReadAt(offset + size, window_.data() + size, window_bytes_ - size);
    if (count == 0) break;
    size += count;
  }
  window_.resize(size);
}

void PieceReader::ReadAllAt() {
  for (;;) {
    // The piece should end piece_bytes_ after its start: a cut is looked
    // for in a window there, which begins kSearchedAgain before (for the
    // lines before a key line), and in the windows after it while none
    // is found.
    std::uint64_t reach = piece_bytes_;  // from the piece's start
    std::uint64_t end = Piece::kToTheEnd;
    bool rest = false;
    for (;;) {
      std::uint64_t back = reach > kSearchedAgain ? reach - kSearchedAgain : 0;
      if (reading_.mode == RegFileMode::Utf16) back &= ~std::uint64_t{1};  // a unit's start
      const std::uint64_t window_start = offset_ + back;
      try {
        ReadWindow(window_start);
      } catch (...) {
        // The worker of the last piece meets the failure where it lies.
        break;
      }
      const std::size_t cut =
          LastPieceStart(window_, reading_.mode, static_cast<std::size_t>(reach - back));
      if (cut != std::string_view::npos) {
        end = window_start + cut;
        break;
      }
      if (window_.size() < window_bytes_) break;  // the file ends: the last piece
      reach = back + window_bytes_;
      if (reach >= longest_) {
        rest = true;
        break;
      }
    }
    if (rest) {
      // No place to cut in sight: the rest goes on one thread.
      current_->read_at = true;
      current_->offset = offset_;
      Hand(HandedPiece{HandedPiece::Kind::Rest, current_, {}, nullptr});
      break;
    }
    if (!DispatchAt(end) || end == Piece::kToTheEnd) break;
  }
}

bool PieceReader::DispatchAt(std::uint64_t end) {
  if (!WaitForRoom()) return false;
  std::shared_ptr<Piece> piece = std::move(current_);
  piece->read_at = true;
  piece->offset = offset_;
  piece->end = end;
  // The first piece holds what was read before the threads began; a piece
  // that was read that far already ends where it is.
  if (end != Piece::kToTheEnd && piece->bytes.size > end - offset_) {
    piece->bytes.size = static_cast<std::size_t>(end - offset_);
  }
  Submit(piece);
  current_ = NewPiece();
  offset_ = end;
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
  if (reading_.mode != RegFileMode::Ansi) {
    if (!spare_forms_.empty()) {
      piece->forms = std::move(spare_forms_.back());
      spare_forms_.pop_back();
    } else {
      piece->forms = std::make_unique<AnsiUnitForms>();
    }
  }
  return piece;
}

}  // namespace kalvoren
