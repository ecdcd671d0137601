// The one decision of the form that writes a value as the registry holds
// it, made from the value's type and its bytes as stored, the same for the
// typed data of a REG file and the values of a live key: NSIS's own command
// where it writes those bytes, the System plug-in for everything else. With
// the plug-in off (-noplugin) the converters write the nearest command
// instead of the plug-in's form and note what it loses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kalvoren {

enum class ValueForm {
  Dword,        // DwordLine: a DWORD of exactly four bytes
  Text,         // StringLine or ExpandStringLine: text and its one terminating NUL
                // (PluginTextLine when it is longer than an installer's strings)
  MultiString,  // MultiStringForms: what WriteRegMultiStr /REGEDIT5 writes as it
                // is, within makensis's limit on data
  Bytes,        // BinaryLine or NoneLine: binary data or data of no type, within
                // makensis's limit on data
  Plugin,       // PluginStoredLine: any other type, or data those commands change
};

// The form for a value of the registry type `type` whose data the registry
// stores as `stored` (UTF-16LE for the text types).
[[nodiscard]] ValueForm FormOfValue(std::uint32_t type, std::string_view stored);

// The same for binary data or data of no type, which only its size decides.
[[nodiscard]] ValueForm FormOfBytes(std::size_t size);

}  // namespace kalvoren
