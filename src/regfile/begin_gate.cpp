#include "regfile/begin_gate.h"

#include "script/script_lines.h"

namespace kalvoren {

void BeginGate::Begin() {
  if (closing_) return;
  BeginBanner(out_);
  closing_.emplace(out_, after_end_banner_);
}

}  // namespace kalvoren
