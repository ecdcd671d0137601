// What lives for the whole run and every part of the conversion reads: the
// message stream, the text rules (folder table and run flags) and the notes
// on values that lost their type, for the warning at the end.
#pragma once

#include "script/text_rules.h"
#include "script/text_stream.h"
#include "script/value_notes.h"

namespace kalvoren {

struct RunContext {
  MessageStream& messages;
  TextRules text;
  TypeLossNotes type_losses{};
};

}  // namespace kalvoren
