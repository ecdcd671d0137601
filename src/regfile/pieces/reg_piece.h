// One piece of a REG file converted from a fresh start (see piece_cuts.h for
// where a file may be cut): the reader, the counters and the converter of a
// whole-file run, fed from any input. A piece converted apart writes into
// buffers of its own (ConvertBufferedPiece), which the run then writes in
// the file's order; what its conversion leaves for the run's end (counts,
// skipped lines, the last key) comes back as PieceFacts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "regfile/commands/entry_witnesses.h"
#include "regfile/reading/reg_file_reader.h"
#include "regfile/reading/skipped_lines.h"
#include "script/character_losses.h"
#include "script/line_recorder.h"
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

// What a piece's conversion tells the end of the run.
struct PieceFacts {
  CharacterLosses losses;
  SkippedLines skipped;
  KeyNameNotes key_names;  // as the piece left them
  std::string last_key;    // empty when the piece opened or deleted none
  bool any_key = false;    // a key line came, refused or not
  bool saw_wow64_keys = false;
  bool ended_at_nul = false;
  bool ended_in_line = false;
  bool odd_byte_count = false;
  // A failure of the conversion (a read, memory) after what came before it
  // was written, as a whole-file run throws it.
  std::exception_ptr failure;
};

// What the stages of a reading tell the end of the run, once the reading
// has ended (or failed).
[[nodiscard]] PieceFacts FactsOf(const RegFileReader& reader, const KeyWitness& witness,
                                 const LossCounter& counter, const RegEntryConverter& converter);

// Converts the text `reader` reads (a file's bytes after its byte order
// mark, from a cut on) into `out`, with `run`'s messages and notes on lost
// types; the notes on key names go on from `key_names`, and `first_key`
// (when set) is called before the first key line is converted. A failure
// of the reader's construction is the caller's.
[[nodiscard]] PieceFacts ConvertPiece(const RunContext& run, ScriptStream& out,
                                      RegFileReader& reader, DataText typed_text,
                                      const KeyNameNotes& key_names,
                                      const std::function<void()>& first_key = {});
// The same for the text `input` gives, in the mode of `reading`.
[[nodiscard]] PieceFacts ConvertPiece(const RunContext& run, ScriptStream& out, InputFile& input,
                                      PieceReading reading, const KeyNameNotes& key_names,
                                      const std::function<void()>& first_key = {});

// The state of the script a piece is converted for.
struct PieceStart {
  bool plugin_macros_written = false;
  KeyNameNotes key_names;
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
  TypeLossNotes type_losses;
  PieceFacts facts;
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

// Serves `held`, then what `rest` reads (when set), then throws `failure`
// (when set) where the bytes end.
class HeldInput final : public InputFile {
 public:
  HeldInput(std::string_view held, InputFile* rest, std::exception_ptr failure = nullptr)
      : held_(held), rest_(rest), failure_(std::move(failure)) {}
  std::size_t Read(char* buffer, std::size_t size) override;

 private:
  std::string_view held_;
  InputFile* rest_;
  std::exception_ptr failure_;
};

// Reads `file` front to back from `offset` on, at offsets.
class InputFromOffset final : public InputFile {
 public:
  InputFromOffset(InputFile& file, std::uint64_t offset) : file_(file), offset_(offset) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t count = file_.ReadAt(offset_, buffer, size);
    offset_ += count;
    return count;
  }

 private:
  InputFile& file_;
  std::uint64_t offset_;
};

// A record of what a script's lines write, kept as it comes and handed on
// to the run's recorder later, in the same order (ReplayRecord).
class RecordLog final : public LineRecorder {
 public:
  explicit RecordLog(std::string& log) : log_(log) {}
  void ScriptBegun() override { log_ += 'B'; }
  void ValueWritten(std::string_view root, std::string_view key, std::string_view name) override;
  void KeyWritten(std::string_view root, std::string_view key) override;
  void DeletionWritten() override { log_ += 'D'; }

 private:
  void Add(std::string_view text);

  std::string& log_;
};

void ReplayRecord(std::string_view log, LineRecorder& recorder);

}  // namespace kalvoren
