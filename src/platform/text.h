// The active ANSI code page: the one place that knows how 8-bit text is
// encoded. Windows asks the system; POSIX uses Windows-1252.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace kalvoren {

// Upper-cases `text` in place with the code page's rules (CharUpperBuffA on
// Windows). The length never changes.
void AnsiUpperCaseInPlace(std::string& text);
[[nodiscard]] std::string AnsiUpperCase(std::string_view text);

// Each byte's upper-case form, when the code page is single-byte: then
// upper-casing a text byte by byte is the same as upper-casing it whole, and
// searches can compare through this table without copying. Null for a
// double-byte code page.
[[nodiscard]] const std::array<unsigned char, 256>* AnsiByteUpperTable();

// True when `byte` opens a double-byte character in the code page.
[[nodiscard]] bool IsAnsiLeadByte(unsigned char byte);

// Appends the code-page form of `count` UTF-16 code units to `out`. The units
// hold no surrogates (the caller maps those to U+FFFD first). A character the
// code page lacks becomes "?", never a look-alike; returns true when that
// happened to any of them.
[[nodiscard]] bool AppendUtf16AsAnsi(const char16_t* units, std::size_t count, std::string& out);

// Appends the UTF-16 form of the code-page text `text` to `out`, one unit per
// character (a double-byte character is one character); NUL bytes stay NUL
// units. Every byte has a character, so nothing is lost this way.
void AppendAnsiAsUtf16(std::string_view text, std::u16string& out);

}  // namespace kalvoren
