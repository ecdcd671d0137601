// What the registry editor stores for a value line of a REG file, by which
// two lines are the same value or not (option -diff compares them so):
//  - a string: its text, REG escapes read (see AppendRegTextCharacters), as
//    UTF-16LE with a NUL at its end; REG_SZ;
//  - a DWORD: its four bytes, the lowest first; REG_DWORD;
//  - hex data: its bytes with the type of its tag (REG_BINARY for "hex:").
//    The text of REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ data is widened to
//    UTF-16LE where the file encodes it in the code page (a REGEDIT4 file)
//    or in UTF-8, and such data that does not end with a NUL character gets
//    one, as the editor adds it; data of no bytes stays empty.
// A deletion ("name"=-) stores nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "capture/stored_bytes.h"
#include "platform/text.h"
#include "regfile/reading/reg_entry.h"
#include "script/typed_data.h"

namespace kalvoren {

// The characters of REG text (a quoted name or string between its quotes,
// escapes and all) appended to `out`, as the editor reads them: "\\" is a
// backslash, "\"" a quote, "\n" a line feed, "\r" a carriage return, and a
// backslash before any other character stands for nothing. `encoding` is
// the run's text, whose double-byte characters are stepped over whole.
void AppendRegTextCharacters(std::string_view text, TextEncoding encoding, std::string& out);

// Hands the stored bytes of `value` to `sink` and returns the value's type;
// nothing, and no bytes, for a deletion. `typed_text` is how the file
// encodes typed text, `encoding` the run's text that strings arrive in.
std::optional<std::uint32_t> StoreValue(const RegValue& value, DataText typed_text,
                                        TextEncoding encoding, StoredBytesSink& sink);

struct StoredValue {
  std::uint32_t type = 0;
  std::string bytes;
  friend bool operator==(const StoredValue&, const StoredValue&) = default;
};
[[nodiscard]] std::optional<StoredValue> StoredValueOf(const RegValue& value, DataText typed_text,
                                                       TextEncoding encoding);
[[nodiscard]] std::optional<StoredDigest> StoredDigestOf(const RegValue& value, DataText typed_text,
                                                         TextEncoding encoding);

}  // namespace kalvoren
