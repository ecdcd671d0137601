// What lives for the whole run and every part of the conversion reads: the
// message stream and the text rules (folder table and run flags), which
// stay constant while a converter runs.
#pragma once

#include "script/text_rules.h"
#include "script/text_stream.h"

namespace kalvoren {

struct RunContext {
  MessageStream& messages;
  TextRules text;
};

}  // namespace kalvoren
