// What lives for the whole run and every part of the conversion reads: the
// message stream, the text rules (folder table and run flags) and the
// registry view the lines name, which stay constant while a converter runs.
#pragma once

#include "script/registry_view.h"
#include "script/text_rules.h"
#include "script/text_stream.h"

namespace kalvoren {

struct RunContext {
  MessageStream& messages;
  TextRules text;
  RegistryView view = RegistryView::Default;
};

}  // namespace kalvoren
