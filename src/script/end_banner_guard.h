// The end banner of a conversion whose begin banner is out: written once, on
// every way out. Close() writes it on the normal way and lets a failure
// while writing pass; the destructor writes it on the way out of a failure
// and drops a second failure, so that it cannot replace the first. A
// closing step (a warning that belongs after the banner) runs after the
// banner under the same rules.
#pragma once

#include <functional>

#include "script/script_lines.h"
#include "script/text_stream.h"

namespace kalvoren {

class EndBannerGuard {
 public:
  explicit EndBannerGuard(ScriptStream& out, std::function<void()> after_banner = {})
      : out_(out), after_banner_(std::move(after_banner)) {}
  ~EndBannerGuard() {
    try {
      Close();
    } catch (...) {
    }
  }
  EndBannerGuard(const EndBannerGuard&) = delete;
  EndBannerGuard& operator=(const EndBannerGuard&) = delete;

  void Close() {
    if (!pending_) return;
    pending_ = false;
    EndBanner(out_);
    if (after_banner_) after_banner_();
  }

 private:
  ScriptStream& out_;
  std::function<void()> after_banner_;
  bool pending_ = true;
};

}  // namespace kalvoren
