// What the fuzz targets share: the banners as the script stream writes them,
// and the checks every converted input must pass. A finding prints what went
// wrong and aborts, so that libFuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "../tests/support/string_sink.h"
#include "script/script_lines.h"
#include "script_grammar.h"

namespace kalvoren::fuzz {

inline std::string Banner(void (*write)(ScriptStream&)) {
  auto bytes = std::make_shared<std::string>();
  ScriptStream out(std::make_unique<StringSink>(bytes));
  write(out);
  (void)out.Flush();
  return *bytes;
}

[[noreturn]] inline void Finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "\n*** %s\n", what);
  std::fwrite(detail.data(), 1, detail.size(), stderr);  // NUL bytes included
  std::fputc('\n', stderr);
  std::abort();
}

// A conversion that ended with a status other than 0, or a script out of
// shape, is a finding.
inline void CheckConversion(int status, const std::string& script, const std::string& messages,
                            LongLines long_lines) {
  static const std::string begin_banner = Banner(BeginBanner);
  static const std::string end_banner = Banner(EndBanner);
  if (status != 0) Finding("conversion status is not 0", messages);
  const std::string fault = CheckScript(script, begin_banner, end_banner, long_lines);
  if (!fault.empty()) Finding("malformed script", fault);
}

// The two streams of one conversion, writing into memory.
struct Streams {
  std::shared_ptr<std::string> script = std::make_shared<std::string>();
  std::shared_ptr<std::string> messages = std::make_shared<std::string>();
  ScriptStream out{std::make_unique<StringSink>(script)};
  MessageStream message_stream{std::make_unique<StringSink>(messages)};

  void Check(int status) {
    (void)out.Flush();
    CheckConversion(status, *script, *messages,
                    out.UnbreakableLines() != 0 ? LongLines::Noted : LongLines::Refused);
  }
};

}  // namespace kalvoren::fuzz
