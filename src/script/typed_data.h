// The bytes of typed registry data turned into what the script commands
// take: the text of string and expandable-string data, and the UTF-16LE
// bytes of multi-string data. Typed text is UTF-16LE in a version-5 REG file,
// in the ANSI code page in a REGEDIT4 file, and in the run's text in what
// the live registry returns; the script gets the run's text and the
// multi-string command UTF-16LE.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace kalvoren {

// How typed data encodes its text: UTF-16LE, the code page, or UTF-8.
enum class DataText { Utf16, Ansi, Utf8 };

struct DecodedText {
  std::string text;   // in the run's text
  bool lost = false;  // a character the code page lacks became "?"
};

// The text of string data: its characters before the first NUL. Data
// without a NUL is text whole; NULs after the first are dropped. Nothing when
// the data has no such form: UTF-16 data of an odd number of bytes, or
// anything but NULs after the first NUL, which a string command cannot hold.
// The text comes out in the run's text `text`.
[[nodiscard]] std::optional<DecodedText> StringDataText(std::string_view data, DataText encoding,
                                                        TextEncoding text);

// The UTF-16LE bytes of multi-string data, ANSI and UTF-8 data widened. Nothing when
// makensis would refuse them in WriteRegMultiStr /REGEDIT5, which wants at
// least four bytes ending with four zero bytes, and for UTF-16 data of an odd
// number of bytes.
[[nodiscard]] std::optional<std::string> MultiStringBytes(std::string_view data, DataText encoding);
// The same bytes into `bytes`, whose buffer a caller keeps from value to
// value; false, and `bytes` unspecified, where the above gives nothing.
[[nodiscard]] bool MultiStringBytes(std::string_view data, DataText encoding, std::string& bytes);

// The registry types whose data is text in UTF-16LE: strings, expandable
// strings and multi-strings.
[[nodiscard]] bool IsTextType(std::uint32_t type);

// The data the registry editor stores for typed data of the type `type`
// read from a REG file, into `stored`: the data of a text type widened to
// UTF-16LE when its text is ANSI or UTF-8, and a NUL unit added when its
// last unit is another; data of any other type, empty data and UTF-16 data
// of an odd length as they are.
void EditorStoredData(std::uint32_t type, std::string_view data, DataText encoding,
                      std::string& stored);

// Whether the UTF-16LE data `stored` is a text and its terminating NUL and
// nothing else, as the string commands write a text.
[[nodiscard]] bool IsTerminatedText(std::string_view stored);

// Whether WriteRegMultiStr /REGEDIT5 writes `stored` as it is: an even
// number of bytes, at least four, the last two units NUL.
[[nodiscard]] bool IsCommandMultiString(std::string_view stored);

// Whether every unit of the UTF-16LE data `stored` is ASCII, which an ANSI
// installer's WriteRegMultiStr /REGEDIT5 keeps as it is.
[[nodiscard]] bool HoldsAsciiUnitsOnly(std::string_view stored);

// The code page's form of the UTF-16LE data `stored`, into `ansi`, for an
// ANSI installer, whose registry functions widen it again: each unit
// converted, a NUL unit to a NUL byte, a last odd byte dropped. True when
// a character the code page lacks became "?".
bool AnsiFormOf(std::string_view stored, std::string& ansi);

// Each byte of `bytes` as a UTF-16LE unit, into `units`: what an ANSI
// installer's WriteRegMultiStr /REGEDIT5 narrows back to those bytes.
void WidenBytes(std::string_view bytes, std::string& units);

}  // namespace kalvoren
