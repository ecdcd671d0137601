#include "regfile/reg_file_converter.h"

#include <memory>
#include <new>

#include "platform/file_system.h"
#include "regfile/reg_entry_converter.h"
#include "regfile/reg_file_reader.h"
#include "script/conversion_error.h"
#include "script/script_lines.h"

namespace kalvoren {
namespace {

// Once the begin banner is out, the end banner follows on every way out, and
// the warnings about characters lost to the code page and values that lost
// their type after it.
class EndBannerGuard {
 public:
  EndBannerGuard(RunContext& run, ScriptStream& out, const RegFileReader& reader,
                 const RegEntryConverter& converter)
      : run_(run), out_(out), reader_(reader), converter_(converter) {}
  EndBannerGuard(const EndBannerGuard&) = delete;
  EndBannerGuard& operator=(const EndBannerGuard&) = delete;
  ~EndBannerGuard() {
    // Writing can only fail for want of memory, while another failure is
    // already on its way out; the stream then stays short.
    try {
      EndBanner(out_);
      if (reader_.LostCharacters() || converter_.LostCharacters()) {
        run_.messages.Write(
            "Warning:\n\tCharacters outside the ANSI code page were written as ?\n");
      }
      run_.type_losses.WriteWarning(run_.messages);
    } catch (...) {
    }
  }

 private:
  RunContext& run_;
  ScriptStream& out_;
  const RegFileReader& reader_;
  const RegEntryConverter& converter_;
};

void MemoryProblem(RunContext& run) {
  run.messages.Write("Error:\n\tMemory problem\n");
}

void OpeningFailed(RunContext& run) {
  run.messages.Write("Error:\n\tError opening reg file\n");
}

}  // namespace

int ConvertRegInput(RunContext& run, ScriptStream& out, InputFile& file) {
  std::unique_ptr<RegFileReader> reader;
  try {
    reader = std::make_unique<RegFileReader>(file);
  } catch (const ConversionError&) {
    OpeningFailed(run);
    return 1;
  } catch (const std::bad_alloc&) {
    MemoryProblem(run);
    return 2;
  }
  std::unique_ptr<RegEntryConverter> converter;
  try {
    converter = std::make_unique<RegEntryConverter>(run, out);
  } catch (const std::bad_alloc&) {
    MemoryProblem(run);
    return 3;
  }

  BeginBanner(out);
  const EndBannerGuard guard(run, out, *reader, *converter);
  converter->SetTypedText(reader->ReadHeader());
  reader->ReadSections(*converter, run.text);
  return 0;
}

int ConvertRegFile(RunContext& run, ScriptStream& out, const std::string& path) {
  const std::unique_ptr<InputFile> file = OpenInputFile(path);
  if (!file) {
    OpeningFailed(run);
    return 1;
  }
  return ConvertRegInput(run, out, *file);
}

}  // namespace kalvoren
