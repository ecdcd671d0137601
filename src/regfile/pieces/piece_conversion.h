// Converting a large REG file on several threads: a thread of its own cuts
// the file into pieces of about kPieceBytes (256 KiB) before key lines
// (piece_reader.h, piece_cuts.h); each piece is read (a regular file's at
// its offset) and converted apart by a worker (reg_piece.h), and the calling
// thread writes the pieces' scripts and messages in the file's order, the
// records of their lines replayed on another thread, their facts for the
// run's end merged the same way (piece_writer.h), so that every byte the run
// writes is what one reading of the whole file writes. At most one piece
// per worker and two more are in memory at once. A stretch of kLongestPiece
// without a place to cut (a value of many megabytes) ends the threads: the
// rest of the file is converted on the calling thread, streamed, as a
// one-thread run converts it. A file of one piece is converted so at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/file_system.h"
#include "regfile/pieces/reg_piece.h"
#include "script/run_context.h"
#include "script/text_stream.h"

namespace kalvoren {

// Whether a run converts a file of `mode` in pieces when it has threads for
// it. Runs whose lines depend on more than the piece they are in (the 64-bit
// view's frame, the shell context's count of keys named under both roots,
// the filter and the diff, warnings copied into the script) and ANSI files
// of a double-byte code page, where a "[" may be half of a character, are
// converted on one thread.
[[nodiscard]] bool ConvertsInPieces(const RunContext& run, RegFileMode mode);

// Converts the file whose bytes after its byte order mark are `first` (read
// already, from the offset `first_offset` on) and what `file` reads after
// them, on `threads` threads, into `out`. `first_key` is called before the first key's lines are
// written. `facts` takes each piece's facts as the piece is written, so that when a failure is
// thrown (as a one-thread run throws it, after what came before it) they tell what was converted.
void ConvertInPieces(const RunContext& run, ScriptStream& out, InputFile& file,
                     std::string_view first, std::uint64_t first_offset, PieceReading reading,
                     std::size_t threads, const std::function<void()>& first_key,
                     PieceFacts& facts);

}  // namespace kalvoren
