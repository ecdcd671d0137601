/*
 * Packs recorder calls into one flat string and plays them back on another recorder. RecordLog's
 * methods append a letter and then the call's texts, and ReplayRecord walks the string with a
 * single position that each read moves past what it took. Both sides must agree on the number and
 * order of the texts, as nothing marks where a call ends.
 */
#include "regfile/pieces/record_log.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kalvoren {
namespace {

std::uint32_t ReadLength(std::string_view log, std::size_t& at) {
  std::uint32_t length = 0;
  // Copied out with memcpy, as a length may start at any offset and need not be aligned.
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

void ReplayRecord(std::string_view log, LineRecorder& recorder) {
  for (std::size_t at = 0; at < log.size();) {
    switch (log[at++]) {
      case 'B': recorder.ScriptBegun(); break;
      case 'D': recorder.DeletionWritten(); break;
      case 'K': {
        // Read in statements of their own: the order in which arguments are evaluated is
        // unspecified, and root comes first.
        const std::string_view root = ReadText(log, at);
        const std::string_view key = ReadText(log, at);
        recorder.KeyWritten(root, key);
        break;
      }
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
