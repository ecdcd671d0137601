// The count of keys and values that lost a character to the ANSI code page
// (it became "?"), and the one warning about them at the end of a run. A key
// counts when its path lost a character; a value when its name or its data
// did. -utf8 keeps every character, so the warning points to it.
#pragma once

#include <cstddef>
#include <string>

#include "script/text_stream.h"

namespace kalvoren {

struct CharacterLosses {
  std::size_t keys = 0;
  std::size_t values = 0;

  [[nodiscard]] bool Any() const { return keys != 0 || values != 0; }
};

// "Characters outside the ANSI code page were written as ? in 2 keys and
// 1 value; -utf8 keeps them": the counts that are not zero, each with its
// noun in the right number.
[[nodiscard]] std::string CharacterLossWarning(const CharacterLosses& losses);

// Writes that warning when any key or value lost a character.
void WriteCharacterLossWarning(MessageStream& messages, const CharacterLosses& losses);

}  // namespace kalvoren
