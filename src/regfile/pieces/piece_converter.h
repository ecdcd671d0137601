// One piece of a REG file converted from a fresh start (see piece_cuts.h for
// where a file may be cut), through the stages of a whole-file run
// (EntryChain) and its converter: into buffers of its own on a worker
// (ConvertBufferedPiece), which the run then writes in the file's order, or
// streamed into the run's outputs (ConvertStreamedPiece). What a piece's
// reading leaves for the run's end comes back as its ReadingFacts.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "regfile/commands/reading_facts.h"
#include "regfile/reading/reg_file_reader.h"
#include "script/run_context.h"
#include "script/text_stream.h"
#include "script/typed_data.h"
#include "script/value_notes.h"

namespace kalvoren {

// How the pieces of one file are read: the file's mode, and the text of its
// typed data, which its header tells.
struct PieceReading {
  RegFileMode mode = RegFileMode::Ansi;
  DataText typed_text = DataText::Ansi;
};

// The state of the script a piece is converted for.
struct PieceStart {
  bool plugin_macros_written = false;
  KeyNameNotes key_names;
};

// Converts the text `input` gives (a file's bytes after its byte order mark,
// from a cut on), in the mode of `reading`, into `out`, with `run`'s
// messages and notes on lost types; the notes on key names go on from
// `key_names`, and `first_key` (when set) is called before the first key
// line is converted. With `context_notes` set, the notes of keys that the
// shell context merges are logged there (MergedContextKeys::LogNewNotes).
[[nodiscard]] ReadingFacts ConvertStreamedPiece(const RunContext& run, ScriptStream& out,
                                                InputFile& input, PieceReading reading,
                                                const KeyNameNotes& key_names,
                                                const std::function<void()>& first_key = {},
                                                std::string* context_notes = nullptr);

// A warning a piece gave, when the run copies warnings into its outputs:
// its text, where the piece's script stood, and whether the piece's first
// line naming a root and its plug-in macros came before it (at one
// position, that tells their order).
struct PieceWarning {
  std::string text;
  std::size_t at = 0;
  bool after_frame_first = false;
  bool after_plugin_macros = false;
};

// A piece converted into buffers of its own: the script's and the messages'
// bytes with CR LF line ends, and the record of the lines (RecordLog) when
// the run keeps one.
struct BufferedPiece {
  std::string script;
  std::string messages;
  std::string record;
  std::optional<ScriptStream::Span> plugin_macros;  // where the piece wrote them
  std::size_t unbreakable_lines = 0;
  // The view frame as the piece left it, and its first line naming a root
  // (none when no line named one), from a frame that began off.
  std::optional<ViewFrame::FirstLine> frame_first;
  bool frame_open = false;
  // With the shell context: the piece's notes of merged keys, in its order.
  std::string context_notes;
  // When the run copies warnings: the warnings, in their order, which the
  // run gives again (the copies need them) in place of `messages`.
  std::vector<PieceWarning> warnings;
  bool copies_warnings = false;
  TypeLossNotes type_losses;
  ReadingFacts facts;
};

// Converts `bytes` apart, from `start`; `read_failure`, when set, is thrown
// after the last byte as the file's read threw it. The script is written
// into `storage`, whose room is reused, and the code page's forms of UTF-16
// units are looked up in `forms`, when set, kept from piece to piece.
[[nodiscard]] BufferedPiece ConvertBufferedPiece(const RunContext& run, std::string_view bytes,
                                                 std::exception_ptr read_failure,
                                                 PieceReading reading, bool records,
                                                 const PieceStart& start, std::string storage = {},
                                                 AnsiUnitForms* forms = nullptr);

}  // namespace kalvoren
