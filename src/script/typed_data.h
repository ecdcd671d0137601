// The bytes of typed registry data turned into what the script commands
// take: the text of string and expandable-string data, and the UTF-16LE
// bytes of multi-string data. Typed text is UTF-16LE in a version-5 REG file,
// in the ANSI code page in a REGEDIT4 file, and in the run's text in what
// the live registry returns; the script gets the run's text and the
// multi-string command UTF-16LE.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace kalvoren {

// How typed data encodes its text. Utf8 is the live registry's data in a
// -utf8 run, which the registry hands over in the run's text.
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

}  // namespace kalvoren
