#include "regfile/pieces/piece_conversion.h"

#include "capture/key_filter.h"
#include "platform/text.h"
#include "regfile/pieces/piece_reader.h"
#include "regfile/pieces/piece_writer.h"

namespace kalvoren {

bool ConvertsInPieces(const RunContext& run, RegFileMode mode) {
  if (run.view != RegistryView::Default || run.context != ShellContext::Off) return false;
  if ((run.filter != nullptr && !run.filter->Empty()) || run.capture != nullptr) return false;
  if (run.messages.CopiesWarnings()) return false;
  return mode != RegFileMode::Ansi || AnsiByteUpperTable() != nullptr;
}

void ConvertInPieces(const RunContext& run, ScriptStream& out, InputFile& file,
                     std::string_view first, std::uint64_t first_offset, PieceReading reading,
                     std::size_t threads, const std::function<void()>& first_key,
                     PieceFacts& facts) {
  PieceWriter writer(run, out, reading, first_key, facts);
  PieceReader reader(run, file, first, first_offset, reading, threads, out.Recorder() != nullptr);
  if (reader.EndsWithinOnePiece()) {
    // A file of one piece: converted at once, with no thread to start.
    HeldInput input(reader.Held(), nullptr, reader.ReadFailure());
    writer.Stream(input);
    return;
  }
  reader.Start();
  while (!writer.Stopped()) {
    std::optional<HandedPiece> next = reader.Next();
    if (!next) break;
    switch (next->kind) {
      case HandedPiece::Kind::Converted: {
        std::string storage = writer.Write(*next->piece, next->result);
        reader.Recycle(*next->piece, std::move(storage));
        break;
      }
      case HandedPiece::Kind::Rest: {
        // The reading has ended; the file is read on here.
        const Piece& rest = *next->piece;
        InputFromOffset from_offset(file, rest.offset + rest.bytes.size);
        HeldInput input(rest.bytes.View(), rest.read_at ? &from_offset : &file);
        writer.Stream(input);
        break;
      }
      case HandedPiece::Kind::Failure: std::rethrow_exception(next->failure);
    }
  }
  reader.Stop();
  writer.Finish();
}

}  // namespace kalvoren
