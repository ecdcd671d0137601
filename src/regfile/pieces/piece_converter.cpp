#include "regfile/pieces/piece_converter.h"

#include <memory>
#include <optional>

#include "capture/key_filter.h"
#include "regfile/commands/entry_chain.h"
#include "regfile/commands/reg_entry_converter.h"
#include "regfile/pieces/piece_input.h"
#include "regfile/pieces/record_log.h"

namespace kalvoren {
namespace {

// Keeps what a stream writes in a string of the piece.
class AppendingSink final : public ByteSink {
 public:
  explicit AppendingSink(std::string& bytes) : bytes_(bytes) {}
  bool Write(std::string_view bytes) override {
    bytes_.append(bytes);
    return true;
  }
  bool Flush() override { return true; }

 private:
  std::string& bytes_;
};

// Converts what `reader` reads into `out`; a failure of the conversion
// comes back in the facts, after what came before it was written.
ReadingFacts ConvertRead(const RunContext& run, ScriptStream& out, RegFileReader& reader,
                         DataText typed_text, const KeyNameNotes& key_names,
                         const std::function<void()>& first_key, std::string* context_notes) {
  ReadingFacts facts;
  try {
    RegEntryConverter converter(run, out);
    converter.SetKeyNames(key_names);
    converter.MergedKeys().LogNewNotes(context_notes);
    EntryChain chain(run, ChainRole::Script, &converter, run.capture);
    chain.SetTypedText(typed_text);
    if (first_key) chain.OnFirstKey(first_key);
    std::exception_ptr failure;
    try {
      reader.ReadEntries(chain.Front());
    } catch (...) {
      failure = std::current_exception();
    }
    facts = chain.Facts(reader);
    facts.failure = failure;
  } catch (...) {
    // The converter's memory.
    facts.failure = std::current_exception();
  }
  return facts;
}

}  // namespace

ReadingFacts ConvertStreamedPiece(const RunContext& run, ScriptStream& out, InputFile& input,
                                  PieceReading reading, const KeyNameNotes& key_names,
                                  const std::function<void()>& first_key,
                                  std::string* context_notes) {
  std::optional<RegFileReader> reader;
  try {
    reader.emplace(input, run.text.text, reading.mode);
  } catch (...) {
    // Its first read.
    ReadingFacts facts;
    facts.failure = std::current_exception();
    return facts;
  }
  return ConvertRead(run, out, *reader, reading.typed_text, key_names, first_key, context_notes);
}

BufferedPiece ConvertBufferedPiece(const RunContext& run, std::string_view bytes,
                                   std::exception_ptr read_failure, PieceReading reading,
                                   bool records, const PieceStart& start, std::string storage,
                                   AnsiUnitForms* forms) {
  BufferedPiece piece;
  // A script of this size is what most pieces make: it grows without moving.
  storage.reserve(bytes.size() + bytes.size() / 2);
  {
    MessageStream messages(std::make_unique<AppendingSink>(piece.messages));
    RunContext piece_run{messages, run.text, run.view, run.context, run.plugin};
    // The filter keeps the key it tests in scratch text of its own: each
    // piece tests with a copy, as pieces convert side by side.
    std::optional<KeyFilter> filter;
    if (run.filter != nullptr) piece_run.filter = &filter.emplace(*run.filter);
    piece_run.capture = run.capture;
    ScriptStream out(std::move(storage));
    out.SetRegistryView(run.view);
    piece.copies_warnings = run.messages.CopiesWarnings();
    if (piece.copies_warnings) {
      messages.WatchWarnings([&piece, &out](std::string_view text) {
        piece.warnings.push_back({std::string(text), out.Position(),
                                  out.Frame().First().has_value(), out.PluginMacros().has_value()});
      });
    }
    RecordLog log(piece.record);
    if (records) out.SetRecorder(&log);
    if (start.plugin_macros_written) out.MarkPluginMacrosWritten();
    std::string* context_notes = run.context == ShellContext::On ? &piece.context_notes : nullptr;
    if (read_failure) {
      BytesThenInput input(bytes, nullptr, std::move(read_failure));
      piece.facts =
          ConvertStreamedPiece(piece_run, out, input, reading, start.key_names, {}, context_notes);
    } else {
      // Read where the bytes lie, without a copy. A piece's own forms cost
      // nothing until a unit is looked up.
      AnsiUnitForms own_forms;
      RegFileReader reader(bytes, run.text.text, reading.mode,
                           forms != nullptr ? *forms : own_forms);
      piece.facts = ConvertRead(piece_run, out, reader, reading.typed_text, start.key_names, {},
                                context_notes);
    }
    piece.script = out.TakeKept();
    piece.plugin_macros = out.PluginMacros();
    piece.unbreakable_lines = out.UnbreakableLines();
    piece.frame_first = out.Frame().First();
    piece.frame_open = out.Frame().Open();
    piece.type_losses = piece_run.type_losses;
  }
  return piece;
}

}  // namespace kalvoren
