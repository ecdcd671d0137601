// Writing the pieces of a REG file converted apart (see piece_conversion.h)
// into the run's outputs, in the file's order: the script's bytes, the
// messages, the record of the lines and the facts for the run's end. A
// piece was converted for a script with nothing before it; where that made
// a difference, its result is mended (the System plug-in's macros, which a
// script holds once; the registry view's frame, which the lines before the
// piece may have left on; the shell context's keys named under both roots,
// whose notes are replayed in order) or the piece is converted again from
// where the pieces before it left off (a warning of a long key name).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/file_system.h"
#include "regfile/commands/reading_facts.h"
#include "regfile/pieces/piece_converter.h"
#include "regfile/pieces/piece_reader.h"
#include "script/context_keys.h"
#include "script/line_recorder.h"
#include "script/run_context.h"
#include "script/text_stream.h"

namespace kalvoren {

// Hands the pieces' records to the run's recorder on a thread of its own,
// in the order they come, while the script is written.
class RecordReplay {
 public:
  explicit RecordReplay(LineRecorder& recorder);
  // Replays what it was given, then ends.
  ~RecordReplay();
  RecordReplay(const RecordReplay&) = delete;
  RecordReplay& operator=(const RecordReplay&) = delete;

  void Add(std::string log);
  // Waits until every record given is replayed; throws what a replay threw
  // (memory).
  void Drain();

 private:
  void Replay();

  LineRecorder& recorder_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> logs_;
  bool busy_ = false;
  bool ending_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

class PieceWriter {
 public:
  // `first_key` is called before the first key's lines are written; `facts`
  // takes each piece's facts as it is written.
  PieceWriter(const RunContext& run, ScriptStream& out, PieceReading reading,
              const std::function<void()>& first_key, ReadingFacts& facts);

  // Once a NUL ended the text or a failure came, the pieces after it count
  // for nothing.
  [[nodiscard]] bool Stopped() const { return stopped_; }

  // Writes a piece a worker converted; returns the room of its script, for
  // another piece. A failure of the piece is thrown after what came
  // before it is written.
  std::string Write(Piece& piece, std::future<BufferedPiece>& result);
  // The rest of the file from `input`, converted on this thread into the
  // outputs themselves.
  void ConvertRestHere(InputFile& input);
  // Waits for the records handed on; throws a failure of theirs.
  void Finish();

 private:
  // Writes the piece's script, mended for the plug-in's macros and the view
  // frame the script before it left.
  void WriteScript(const BufferedPiece& piece);
  // Takes on the facts of a piece written; throws its failure.
  void AppendFacts(const ReadingFacts& piece, KeyNamesFrom key_names_from);

  const RunContext& run_;
  ScriptStream& out_;
  PieceReading reading_;
  const std::function<void()>& first_key_;
  ReadingFacts& facts_;
  std::optional<RecordReplay> records_;
  std::optional<MergedContextKeys> context_keys_;  // with the shell context: the whole run's
  std::size_t written_ = 0;
  bool stopped_ = false;
};

}  // namespace kalvoren
