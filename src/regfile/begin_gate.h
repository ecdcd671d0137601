// The one gate of a REG file script's begin banner: the script begins once
// the file proves to be a REG file, at once when it begins with a registry
// editor header (its line whole), else with its first key line, so that a
// file that is none (a script given as the source by mistake, an empty
// file) writes nothing at all and its output keeps its old bytes. Once the
// begin banner is out, the end banner and what follows it are written on
// every way out (EndBannerGuard).
#pragma once

#include <functional>
#include <optional>

#include "regfile/reading/reg_header_check.h"
#include "script/end_banner_guard.h"
#include "script/text_stream.h"

namespace kalvoren {

class BeginGate {
 public:
  // `file` records the first bytes of the file read into `out`;
  // `after_end_banner` writes what follows the end banner.
  BeginGate(ScriptStream& out, const FirstBytesRecorder& file,
            std::function<void()> after_end_banner)
      : out_(out), file_(file), after_end_banner_(std::move(after_end_banner)) {}

  // A key line came: the file is a REG file.
  void OnKey() { Begin(); }
  // More bytes were read: a header line that is whole proves the file.
  void OnBytesRead() {
    if (BeginsWithRegHeader(file_.FirstBytes())) Begin();
  }
  // The file ended: a header proves it, even one without a line end.
  void OnFileEnd() {
    if (FindRegHeader(file_.FirstBytes()) == RegHeaderFinding::Header) Begin();
  }

  [[nodiscard]] bool Begun() const { return closing_.has_value(); }
  // Writes the end banner and what follows it, once the script is whole.
  void Close() {
    if (closing_) closing_->Close();
  }

 private:
  void Begin();

  ScriptStream& out_;
  const FirstBytesRecorder& file_;
  std::function<void()> after_end_banner_;
  std::optional<EndBannerGuard> closing_;
};

}  // namespace kalvoren
