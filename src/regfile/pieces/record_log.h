// A record of what a script's lines write, kept as it comes while a piece
// is converted on a worker, and handed on to the run's recorder later in
// the same order (ReplayRecord). Each call is a letter followed by its
// texts, each a 32-bit length and its bytes: B (the script begun), D (a
// deletion), K root key (a key written), V root key name (a value written).
// A new call of the recorder is a letter here, its case in ReplayRecord.
#pragma once

#include <string>
#include <string_view>

#include "script/line_recorder.h"

namespace kalvoren {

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

// Makes the calls `log` holds on `recorder`, in their order.
void ReplayRecord(std::string_view log, LineRecorder& recorder);

}  // namespace kalvoren
