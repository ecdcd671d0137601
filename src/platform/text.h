// The one place that knows how 8-bit text is encoded. A run holds all its
// names, strings and paths in one text, chosen once: the active ANSI code
// page (Windows asks the system; POSIX uses Windows-1252), or UTF-8. The
// functions that take a TextEncoding work in that text; the Ansi ones below
// them are the code page itself.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kalvoren {

// The run's text. Ansi keeps the code page's bytes; Utf8 keeps every
// character.
enum class TextEncoding { Ansi, Utf8 };

// How the surrogates of UTF-16 text reach the narrowing step. Paired: a
// high and a low surrogate in a row are one character. EachAlone: every
// surrogate unit is a character of its own, as the ANSI registry functions
// convert unit by unit; in UTF-8 text the units are still paired, as the
// wide functions hand them over whole.
enum class SurrogateUnits { Paired, EachAlone };

// Appends the run's form of the UTF-16 `units` to `out`. A surrogate without
// its partner is U+FFFD. In UTF-8 every character is kept; in the code page a
// character it lacks becomes "?", a surrogate pair one "?" (two when
// EachAlone). Returns true when any character became "?" that way.
[[nodiscard]] bool AppendUtf16AsText(TextEncoding text, std::u16string_view units, std::string& out,
                                     SurrogateUnits surrogates = SurrogateUnits::Paired);

// Appends code-page bytes (an ANSI REG file's text) in the run's text.
// `ansi` must end on a character boundary (see IsAnsiLeadByte).
void AppendAnsiAsText(TextEncoding text, std::string_view ansi, std::string& out);

// Upper-cases `text` with the run's rules; the length never changes. UTF-8
// text folds Latin, Greek and Cyrillic letters (and full-width Latin) with
// the same table on every platform; a letter whose upper-case form has
// another length in UTF-8 stays as it is. Key and value names are compared
// as the registry compares them by name_fold.h instead.
void TextUpperCaseInPlace(TextEncoding text, std::string& value);
[[nodiscard]] std::string TextUpperCase(TextEncoding text, std::string_view value);

// As AnsiByteUpperTable for the code page; null for UTF-8, where characters
// take more than one byte.
[[nodiscard]] const std::array<unsigned char, 256>* TextByteUpperTable(TextEncoding text);

// Bytes of the character that starts at `at` (at least 1, never past the
// end). ASCII bytes are always characters of their own, in both texts.
[[nodiscard]] std::size_t TextCharacterLength(TextEncoding text, std::string_view value,
                                              std::size_t at);

// The bytes of the character that starts at `at` when they are a character
// of the run's text, or 0 when they are none: an ill-formed UTF-8 sequence,
// or in the code page an undefined byte (IsAnsiUndefinedByte) or a lead byte
// without a byte after it.
[[nodiscard]] std::size_t TextValidCharacterLength(TextEncoding text, std::string_view value,
                                                   std::size_t at);

// UTF-8 pieces. Decoding reads every ill-formed sequence (a stray or missing
// continuation byte, an overlong form, a surrogate, a value past U+10FFFF)
// as one U+FFFD per maximal bad subpart and goes on after it.
void AppendUtf8(char32_t code_point, std::string& out);
// Writes the UTF-8 form of `code_point` to `out` and returns its length (4
// bytes of room always suffice); a surrogate or a value past U+10FFFF is
// U+FFFD, as in AppendUtf8.
std::size_t EncodeUtf8(char32_t code_point, char* out);
[[nodiscard]] std::u16string Utf8ToUtf16(std::string_view utf8);

// Appends the UTF-16 form of the code-page text `ansi` to `out`, one unit per
// character (a double-byte character is one character); NUL bytes stay NUL
// units. `ansi` ends on a character boundary.
void AppendAnsiAsUtf16(std::string_view ansi, std::u16string& out);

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

// True when the code page defines no character for `byte`, which opens no
// double-byte character either: Windows widens such a byte to a control or
// private-use character of its own (in Windows-1252 0x81, 0x8D, 0x8F, 0x90
// and 0x9D, widened to the controls of the same number), and a tool that
// reads the code page by its published table, makensis on Linux among
// them, refuses it.
[[nodiscard]] bool IsAnsiUndefinedByte(unsigned char byte);

// Appends the code-page form of `count` UTF-16 code units to `out`. The units
// hold no surrogates (the caller maps those to U+FFFD first). A character the
// code page lacks becomes "?", never a look-alike; returns true when that
// happened to any of them.
[[nodiscard]] bool AppendUtf16AsAnsi(const char16_t* units, std::size_t count, std::string& out);

// The code page's form of single UTF-16 units, for text narrowed one
// character at a time. Each unit is converted by AppendUtf16AsAnsi the first
// time it comes and remembered, so text with few distinct characters beyond
// ASCII asks the system little. The code page keeps no state between
// characters: a unit converts alone as it does among others.
class AnsiUnitForms {
 public:
  AnsiUnitForms();

  // True when every ASCII unit but NUL is the byte of the same value in the
  // code page, as in every ANSI code page: such units need no look-up.
  [[nodiscard]] bool AsciiIsItself() const { return ascii_is_itself_; }

  struct Form {
    std::string_view bytes;  // valid until the next call
    bool lost;               // the code page lacks the character: bytes is "?"
  };
  // The form of `unit`, which is no surrogate.
  [[nodiscard]] Form Of(char16_t unit);

 private:
  struct Entry {
    char bytes[3];
    unsigned char size_and_lost;  // the byte count, and 0x80 when lost; 0 when not yet asked
  };
  std::vector<Entry> entries_;  // one per unit, made at the first look-up
  std::string scratch_;         // a form too long for an entry
  bool ascii_is_itself_ = false;
};

}  // namespace kalvoren
