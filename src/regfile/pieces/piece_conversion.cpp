/*
 * Decides whether a REG file may be converted in pieces, and drives that conversion from the
 * calling thread. The reader hands pieces over in the file's order; the loop writes each and gives
 * its buffers back for reuse. It ends when the writer stops or no piece is left.
 */
#include "regfile/pieces/piece_conversion.h"

#include "capture/key_filter.h"
#include "platform/text.h"
#include "regfile/pieces/piece_input.h"
#include "regfile/pieces/piece_reader.h"
#include "regfile/pieces/piece_writer.h"

namespace kalvoren {

bool ConvertsInPieces(const RunContext& run, RegFileMode mode) {
  if (run.capture != nullptr) return false;
  return mode != RegFileMode::Ansi || AnsiByteUpperTable() != nullptr;
}

void ConvertInPieces(const RunContext& run, ScriptStream& out, InputFile& file,
                     std::string_view first, std::uint64_t first_offset, PieceReading reading,
                     std::size_t threads, const std::function<void()>& first_key,
                     ReadingFacts& facts) {
  PieceWriter writer(run, out, reading, first_key, facts);
  // Declared after the writer, so it is destroyed first, also when a failure is thrown out of the
  // loop.
  PieceReader reader(run, file, first, first_offset, reading, threads, out.Recorder() != nullptr);
  if (reader.EndsWithinOnePiece()) {
    // A file of one piece: converted at once, with no thread to start.
    BytesThenInput input(reader.OnlyPieceBytes(), nullptr, reader.OnlyPieceFailure());
    writer.ConvertRestHere(input);
    return;
  }
  reader.Start();
  while (!writer.Stopped()) {
    std::optional<PieceInOrder> next = reader.Next();
    if (!next) break;
    switch (next->kind) {
      case PieceInOrder::Kind::Converting: {
        std::string script_buffer = writer.Write(*next->piece, next->result);
        reader.KeepBuffers(*next->piece, std::move(script_buffer));
        break;
      }
      case PieceInOrder::Kind::RestOnOneThread: {
        // The reading has ended; the file is read on here.
        const Piece& rest = *next->piece;
        // Reading resumes behind the bytes already held: a rest at offset 1000 holding 500 bytes
        // goes on at 1500.
        InputFromOffset from_offset(file, rest.offset + rest.bytes.size);
        BytesThenInput input(rest.bytes.View(), rest.read_at ? &from_offset : &file);
        writer.ConvertRestHere(input);
        // Leaves only the switch; the loop ends once the writer has stopped or Next() returns
        // nothing.
        break;
      }
      case PieceInOrder::Kind::ReadingFailed: std::rethrow_exception(next->failure);
    }
  }
  // After an early stop pieces may still be due, so the reader is told to end before the writer
  // finishes.
  reader.Stop();
  writer.Finish();
}

}  // namespace kalvoren
