// Byte sinks: where the two output streams end up. The platform opens
// standard output, standard error and files in binary mode, so the bytes a
// sink receives are the bytes that arrive; line ends are the streams' work.
#pragma once

#include <string>
#include <string_view>

namespace kalvoren {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all of `bytes`; false when any of them could not be written.
  [[nodiscard]] virtual bool Write(std::string_view bytes) = 0;
  // Pushes buffered bytes to the device; false when that failed.
  [[nodiscard]] virtual bool Flush() = 0;
  // The system's reason for the first failed write or flush; empty when
  // there was none or the sink cannot tell.
  [[nodiscard]] virtual std::string Failure() const { return {}; }
};

// Forwards to a sink owned elsewhere, which outlives it: lets a stream that
// owns its sink write into an output file that the caller still commits.
class BorrowedSink : public ByteSink {
 public:
  explicit BorrowedSink(ByteSink& target) : target_(target) {}
  bool Write(std::string_view bytes) override { return target_.Write(bytes); }
  bool Flush() override { return target_.Flush(); }
  std::string Failure() const override { return target_.Failure(); }

 private:
  ByteSink& target_;
};

}  // namespace kalvoren
