// The active ANSI code page, as Windows knows it.
#include <windows.h>

#include "platform/text.h"

namespace kalvoren {

void AnsiUpperCaseInPlace(std::string& text) {
  // CharUpperBuffA takes a DWORD count; texts beyond that are upper-cased in
  // pieces, which is safe because the mapping is per character.
  std::size_t done = 0;
  while (done < text.size()) {
    const std::size_t piece = text.size() - done > 0x40000000 ? 0x40000000 : text.size() - done;
    CharUpperBuffA(text.data() + done, static_cast<DWORD>(piece));
    done += piece;
  }
}

std::string AnsiUpperCase(std::string_view text) {
  std::string upper(text);
  AnsiUpperCaseInPlace(upper);
  return upper;
}

bool IsAnsiLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != 0; }

bool AppendUtf16AsAnsi(const char16_t* units, std::size_t count, std::string& out) {
  if (count == 0) return false;
  const auto* wide = reinterpret_cast<const wchar_t*>(units);
  const int wide_count = static_cast<int>(count);
  const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, wide_count, nullptr, 0,
                                       nullptr, nullptr);
  const std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(size));
  BOOL used_default = FALSE;
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, wide_count, out.data() + start, size,
                      "?", &used_default);
  return used_default != FALSE;
}

}  // namespace kalvoren
