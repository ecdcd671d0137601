// The UTF-8 form of a wide argument, the same on every platform so that it
// is tested on each.
#include "platform/command_line.h"

#include "platform/text.h"

namespace kalvoren {

std::string WideArgumentAsUtf8(std::u16string_view units) {
  std::string utf8;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t unit = units[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00), utf8);
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      utf8 += static_cast<char>(0xE0 | (unit >> 12));
      utf8 += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
      AppendUtf8(unit, utf8);
    }
  }
  return utf8;
}

}  // namespace kalvoren
