/*
 * Runs the conversion of one piece and returns its outcome as plain data. ConvertBufferedPiece
 * sets up streams, a context and a log that fill the result, then calls ConvertPiece, where
 * entries pass from the reader through KeyWitness and LossCounter to RegEntryConverter and on into
 * the script stream. ConvertPiece hands failures back in the facts instead of throwing them.
 * HeldInput lets bytes already read act as a file, and ReplayRecord plays logged calls on another
 * recorder.
 */
#include "regfile/pieces/reg_piece.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "regfile/commands/entry_witnesses.h"
#include "regfile/commands/reg_entry_converter.h"

namespace kalvoren {
namespace {

// Keeps what a stream writes in a string of the piece.
class AppendingSink final : public ByteSink {
 public:
  explicit AppendingSink(std::string& bytes) : bytes_(bytes) {}
  // An append that runs out of memory throws, so false is never returned.
  bool Write(std::string_view bytes) override {
    bytes_.append(bytes);
    return true;
  }
  bool Flush() override { return true; }

 private:
  std::string& bytes_;
};

std::uint32_t ReadLength(std::string_view log, std::size_t& at) {
  std::uint32_t length = 0;
  std::memcpy(&length, log.data() + at, sizeof length);
  at += sizeof length;
  return length;
}

std::string_view ReadText(std::string_view log, std::size_t& at) {
  const std::uint32_t length = ReadLength(log, at);
  const std::string_view text = log.substr(at, length);
  at += length;
  return text;
}

}  // namespace

PieceFacts FactsOf(const RegFileReader& reader, const KeyWitness& witness,
                   const LossCounter& counter, const RegEntryConverter& converter) {
  PieceFacts facts;
  facts.losses = counter.Losses();
  facts.skipped = reader.Skipped();
  facts.key_names = converter.KeyNames();
  facts.last_key = converter.LastKey();
  facts.any_key = witness.AnyKey();
  facts.saw_wow64_keys = converter.SawWow64Keys();
  facts.ended_at_nul = reader.EndedAtNul();
  facts.ended_in_line = reader.EndedInLine();
  facts.odd_byte_count = reader.OddByteCount();
  return facts;
}

PieceFacts ConvertPiece(const RunContext& run, ScriptStream& out, RegFileReader& reader,
                        DataText typed_text, const KeyNameNotes& key_names,
                        const std::function<void()>& first_key) {
  PieceFacts facts;
  try {
    RegEntryConverter converter(run, out);
    converter.SetTypedText(typed_text);
    converter.SetKeyNames(key_names);
    LossCounter counter(converter);
    KeyWitness witness(counter, false);
    if (first_key) witness.OnFirstKey(first_key);
    // Caught while the stages are still alive, so that a reading that fails halfway still yields
    // the counts up to that point. What the outer catch takes leaves the other facts at their
    // defaults.
    std::exception_ptr failure;
    try {
      reader.ReadEntries(witness);
    } catch (...) {
      failure = std::current_exception();
    }
    facts = FactsOf(reader, witness, counter, converter);
    facts.failure = failure;
  } catch (...) {
    // The converter's memory.
    facts.failure = std::current_exception();
  }
  return facts;
}

PieceFacts ConvertPiece(const RunContext& run, ScriptStream& out, InputFile& input,
                        PieceReading reading, const KeyNameNotes& key_names,
                        const std::function<void()>& first_key) {
  // An optional, so that the reader outlives the try block that builds it. Only the construction
  // is guarded here, as the other overload catches its own failures.
  std::optional<RegFileReader> reader;
  try {
    reader.emplace(input, run.text.text, reading.mode);
  } catch (...) {
    // Its first read.
    PieceFacts facts;
    facts.failure = std::current_exception();
    return facts;
  }
  return ConvertPiece(run, out, *reader, reading.typed_text, key_names, first_key);
}

BufferedPiece ConvertBufferedPiece(const RunContext& run, std::string_view bytes,
                                   std::exception_ptr read_failure, PieceReading reading,
                                   bool records, const PieceStart& start, std::string storage,
                                   AnsiUnitForms* forms) {
  BufferedPiece piece;
  // A script of this size is what most pieces make: it grows without moving.
  storage.reserve(bytes.size() + bytes.size() / 2);
  {
    // The streams and the log refer to strings of the piece, so this block ends them before the
    // piece is returned.
    MessageStream messages(std::make_unique<AppendingSink>(piece.messages));
    // A context of its own keeps the piece's messages and type losses apart from the run's until
    // PieceWriter adds them in the file's order.
    RunContext piece_run{messages, run.text, run.view, run.context, run.plugin};
    piece_run.filter = run.filter;
    piece_run.capture = run.capture;
    ScriptStream out(std::move(storage));
    out.SetRegistryView(run.view);
    RecordLog log(piece.record);
    // Without records the log is never attached and piece.record stays empty.
    if (records) out.SetRecorder(&log);
    if (start.plugin_macros_written) out.MarkPluginMacrosWritten();
    if (read_failure) {
      HeldInput input(bytes, nullptr, std::move(read_failure));
      piece.facts = ConvertPiece(piece_run, out, input, reading, start.key_names);
    } else {
      // Read where the bytes lie, without a copy. A piece's own forms cost
      // nothing until a unit is looked up.
      AnsiUnitForms own_forms;
      RegFileReader reader(bytes, run.text.text, reading.mode,
                           forms != nullptr ? *forms : own_forms);
      piece.facts = ConvertPiece(piece_run, out, reader, reading.typed_text, start.key_names);
    }
    piece.script = out.TakeKept();
    piece.plugin_macros = out.PluginMacros();
    piece.unbreakable_lines = out.UnbreakableLines();
    piece.type_losses = piece_run.type_losses;
  }
  return piece;
}

// A call serves one source only and does not top up from the next: with 10 bytes held and a size
// of 4, the calls give 4, 4 and 2, and the one after turns to `rest_`. `size` must not be 0, since
// a count of 0 stands for the end. `rest_` is dropped at its first 0 and not read again, while the
// failure is kept and thrown at each later call.
std::size_t HeldInput::Read(char* buffer, std::size_t size) {
  if (!held_.empty()) {
    const std::size_t count = std::min(size, held_.size());
    std::memcpy(buffer, held_.data(), count);
    held_.remove_prefix(count);
    return count;
  }
  if (rest_ != nullptr) {
    const std::size_t count = rest_->Read(buffer, size);
    if (count != 0) return count;
    rest_ = nullptr;
  }
  if (failure_) std::rethrow_exception(failure_);
  return 0;
}

// The length is kept in 32 bits in the machine's own byte order, so a text must be shorter than 4
// GiB. "HKCU" takes 4 + 4 bytes.
void RecordLog::Add(std::string_view text) {
  const auto length = static_cast<std::uint32_t>(text.size());
  log_.append(reinterpret_cast<const char*>(&length), sizeof length);
  log_.append(text);
}

void RecordLog::ValueWritten(std::string_view root, std::string_view key, std::string_view name) {
  log_ += 'V';
  Add(root);
  Add(key);
  Add(name);
}

void RecordLog::KeyWritten(std::string_view root, std::string_view key) {
  log_ += 'K';
  Add(root);
  Add(key);
}

// Each case moves `at` past its own texts, so the loop has no step of its own. A K with the texts
// "HKCU" and "A" takes 1 + 8 + 5 bytes: `at` goes from 0 to 1, 9 and 14, where the next letter
// stands or the log ends. The texts are views into `log`, without a copy.
void ReplayRecord(std::string_view log, LineRecorder& recorder) {
  for (std::size_t at = 0; at < log.size();) {
    switch (log[at++]) {
      case 'B': recorder.ScriptBegun(); break;
      case 'D': recorder.DeletionWritten(); break;
      case 'K': {
        const std::string_view root = ReadText(log, at);
        const std::string_view key = ReadText(log, at);
        recorder.KeyWritten(root, key);
        break;
      }
      // V lands here, the one letter RecordLog writes that has no case above.
      default: {
        const std::string_view root = ReadText(log, at);
        const std::string_view key = ReadText(log, at);
        const std::string_view name = ReadText(log, at);
        recorder.ValueWritten(root, key, name);
        break;
      }
    }
  }
}

}  // namespace kalvoren
