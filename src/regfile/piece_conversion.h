// Converting a large REG file on several threads: the file is read in
// pieces of about kPieceBytes, cut before key lines (piece_cuts.h); each
// piece is converted apart on a worker thread (reg_piece.h), and the pieces'
// scripts, messages and records are written in the file's order, their
// facts for the run's end merged the same way, so that every byte the run
// writes is what one reading of the whole file writes. Where a piece's
// conversion depended on the pieces before it, its result is mended or the
// piece converted again: the System plug-in's macros come once per script,
// and a piece that warned of a long key name is converted again after the
// one before it. At most two pieces per thread are in memory at once. A
// stretch of kLongestPiece without a place to cut (a value of many
// megabytes) ends the threads: the rest of the file is converted on the
// calling thread, streamed, as a one-thread run converts it.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "platform/file_system.h"
#include "regfile/reg_piece.h"
#include "script/run_context.h"
#include "script/text_stream.h"

namespace kalvoren {

inline constexpr std::size_t kPieceBytes = 256 * 1024;
inline constexpr std::size_t kLongestPiece = 8 * 1024 * 1024;

// Whether a run converts a file of `mode` in pieces when it has threads for
// it. Runs whose lines depend on more than the piece they are in (the 64-bit
// view's frame, the shell context's count of keys named under both roots,
// the filter and the diff, warnings copied into the script) and ANSI files
// of a double-byte code page, where a "[" may be half of a character, are
// converted on one thread.
[[nodiscard]] bool ConvertsInPieces(const RunContext& run, RegFileMode mode);

// Converts the file whose bytes after its byte order mark are `first` (read
// already) and what `file` reads after them, on `threads` threads, into
// `out`. `first_key` is called before the first key's lines are written.
// `facts` takes each piece's facts as the piece is written, so that when a
// failure is thrown (as a one-thread run throws it, after what came before
// it) they tell what was converted.
void ConvertInPieces(const RunContext& run, ScriptStream& out, InputFile& file,
                     std::string_view first, PieceReading reading, std::size_t threads,
                     const std::function<void()>& first_key, PieceFacts& facts);

}  // namespace kalvoren
