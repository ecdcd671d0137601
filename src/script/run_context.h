// What lives for the whole run and every part of the conversion reads: the
// message stream, the text rules (folder table and run flags), the
// registry view and the shell context that choose the roots the lines name
// and the use of the System plug-in, which stay constant while a converter
// runs, and the notes on values that lost their type, which the converter
// collects for the warning at the end. A run may also leave keys out
// (option -x) and compare its source with an earlier state (option -diff),
// which the converters consult before they write a key.
#pragma once

#include <cstddef>

#include "script/registry_view.h"
#include "script/text_rules.h"
#include "script/text_stream.h"
#include "script/value_notes.h"

namespace kalvoren {

class CaptureDiff;
class KeyFilter;

// How a value is written that no NSIS command writes as the registry holds
// it (see script/plugin_lines.h): through the System plug-in, or, with the
// option -noplugin, as close as NSIS's commands come, with the warnings that
// say what is lost and a compile-time guard before data over a standard
// makensis's limits.
enum class PluginUse { Used, Off };

struct RunContext {
  MessageStream& messages;
  TextRules text;
  RegistryView view = RegistryView::Default;
  ShellContext context = ShellContext::Off;
  PluginUse plugin = PluginUse::Used;
  // Collected during the conversion, while the rest stays constant.
  mutable TypeLossNotes type_losses{};
  const KeyFilter* filter = nullptr;  // keys left out, when there are rules
  CaptureDiff* capture = nullptr;     // the earlier state, with -diff
  // The threads a REG file may be converted on (option -j); one converts it
  // in one stream.
  std::size_t threads = 1;
  // The size of the pieces a REG file is cut into for the threads, and of
  // the longest stretch without a cut before the rest goes on one thread;
  // 0: the converter's own (regfile/pieces/piece_conversion.h). Tests make them
  // small, to cut a small file at every place it can be cut.
  struct PieceSizes {
    std::size_t piece = 0;
    std::size_t longest = 0;
  };
  PieceSizes piece_sizes{};
};

}  // namespace kalvoren
