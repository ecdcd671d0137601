#include "script/warning_command.h"

namespace kalvoren {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The message's first characters that fit kLongestWarningShown bytes; a
// double-byte character or UTF-8 sequence is never cut.
std::size_t ShownLength(std::string_view message, TextEncoding text) {
  if (message.size() <= kLongestWarningShown) return message.size();
  std::size_t shown = 0;
  while (shown < message.size()) {
    const std::size_t length = TextCharacterLength(text, message, shown);
    if (shown + length > kLongestWarningShown) break;
    shown += length;
  }
  return shown;
}

}  // namespace

std::string WarningCommand(std::string_view message, TextEncoding text) {
  const std::size_t shown = ShownLength(message, text);
  std::string line = "!warning \"";
  for (std::size_t at = 0; at < shown;) {
    const char c = message[at];
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      // makensis refuses a script that holds a byte its encoding gives no
      // character: such a byte is shown by its value.
      const std::size_t length = TextValidCharacterLength(text, message.substr(0, shown), at);
      if (length == 0) {
        line += "\\x";
        line += kHexDigits[byte >> 4];
        line += kHexDigits[byte & 0x0F];
        ++at;
      } else {
        line.append(message, at, length);
        at += length;
      }
      continue;
    }
    ++at;
    switch (c) {
      // makensis expands ${...} and reads $\ escapes inside !warning, but
      // leaves ${U+0024} a plain dollar sign that starts neither.
      case '$': line += "${U+0024}"; break;
      case '"': line += "$\\\""; break;
      case '\r': line += "$\\r"; break;
      case '\n': line += "$\\n"; break;
      case '\t': line += "$\\t"; break;
      default:
        if (byte < 0x20) {
          // Raw, a vertical tab or form feed ends the line when makensis
          // reads the script as UTF-8.
          line += "${U+00";
          line += kHexDigits[byte >> 4];
          line += kHexDigits[byte & 0x0F];
          line += '}';
        } else {
          line += c;
        }
    }
  }
  if (shown < message.size()) line += "...";
  line += '"';
  return line;
}

}  // namespace kalvoren
