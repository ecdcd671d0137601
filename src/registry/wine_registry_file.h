// Reads one registry file of a Wine prefix (system.reg, user.reg,
// userdef.reg), a line at a time, and reports its keys and values, with
// names and string data already in the run's text and value data as the
// registry functions return it: strings with their terminating NUL, DWORDs
// as four little-endian bytes, everything else as its bytes; and each
// value's data as the file stores it, text in UTF-16LE.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/text.h"
#include "registry/wine_file_lines.h"

namespace kalvoren {

// Why a key named in a file cannot be opened (see WineRegistrySink::Key).
enum class UnopenableName { OutsideCodePage, HoldsNul };

class WineRegistrySink {
 public:
  virtual ~WineRegistrySink() = default;
  // The file's base key, from its ";; All keys relative to" line, such as
  // "REGISTRY\User\S-1-5-21-0-0-0-1000" (single backslashes). Reported at
  // most once, before any key: only the first such line before the first key
  // line counts, and only when the code page can spell it.
  virtual void RelativeTo(std::string_view base) = 0;
  // A key line: the key's path below the base, parts separated by one
  // backslash. The values and options that follow belong to it; they are
  // read and reported only when this returns true. A name the code page
  // cannot spell, or one that holds a NUL (which ends a name for the ANSI
  // functions), is listed with "?" in its place, and no key can be opened
  // by that spelling: `unopenable` is then the path up to the first such
  // part, else empty, and `why` tells which of the two that part is.
  [[nodiscard]] virtual bool Key(std::string_view path, std::string_view unopenable,
                                 UnopenableName why) = 0;
  // A "#link" line: the current key is a symbolic link, its target held in
  // its "SymbolicLinkValue" value.
  virtual void Link() = 0;
  // `data` as the registry functions of the run's text return it, `stored`
  // as the registry holds it (see ValueData).
  virtual void Value(std::string_view name, std::uint32_t type, std::string_view data,
                     std::string_view stored) = 0;
  // Asked after each key line: true when the sink wants no more of the
  // file, and the reading stops there.
  [[nodiscard]] virtual bool Finished() const { return false; }
};

// How the reading of a file ended.
enum class WineFileEnd {
  Whole,         // at the end of the file, after its last line
  Empty,         // the file holds nothing at all
  NoHeader,      // the first line is not "WINE REGISTRY Version 2": nothing reported
  CutShort,      // at the end of a file that ends within a line or a value
  SinkFinished,  // where the sink asked to stop
};

// A value whose name the code page cannot spell, or whose name holds a NUL,
// cannot be read through the ANSI functions either, and is not reported.
// String data keeps a NUL it holds, as stored; a reader of the string stops
// there, as the ANSI functions' callers do.
//
// False, with nothing reported, when `text` does not begin with the line
// "WINE REGISTRY Version 2". Otherwise every line it can read is reported
// and every line it cannot is passed over, as Wine itself loads the file: a
// key line it cannot read drops that key with its values, and a value line
// it cannot read drops that value.
[[nodiscard]] bool ReadWineRegistryFile(std::string_view text, WineRegistrySink& sink,
                                        TextEncoding encoding);

// The same, line by line from `lines`. Lines of keys whose values are not
// wanted are passed over unread; a key line is read whole.
[[nodiscard]] WineFileEnd ReadWineRegistryLines(WineFileLines& lines, WineRegistrySink& sink,
                                                TextEncoding encoding);

}  // namespace kalvoren
