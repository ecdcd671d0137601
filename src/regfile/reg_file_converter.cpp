#include "regfile/reg_file_converter.h"

#include "platform/file_system.h"
#include "script/script_lines.h"

namespace kalvoren {

int ConvertRegFile(RunContext& run, ScriptStream& out, const std::string& path) {
  if (!OpenInputFile(path)) {
    run.messages.Write("Error:\n\tError opening reg file\n");
    return 1;
  }
  BeginBanner(out);
  EndBanner(out);
  return 0;
}

}  // namespace kalvoren
