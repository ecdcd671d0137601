#include "script/character_losses.h"

namespace kalvoren {
namespace {

std::string Counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

}  // namespace

std::string CharacterLossWarning(const CharacterLosses& losses) {
  // The first words stay as they always were, so that a search for them
  // still finds the warning.
  std::string text = "Characters outside the ANSI code page were written as ?";
  if (losses.keys != 0 || losses.values != 0) text += " in ";
  if (losses.keys != 0) text += Counted(losses.keys, "key", "keys");
  if (losses.keys != 0 && losses.values != 0) text += " and ";
  if (losses.values != 0) text += Counted(losses.values, "value", "values");
  text += "; -utf8 keeps them";
  return text;
}

void WriteCharacterLossWarning(MessageStream& messages, const CharacterLosses& losses) {
  if (losses.Any()) messages.Warning(CharacterLossWarning(losses));
}

}  // namespace kalvoren
