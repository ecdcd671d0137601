// The forms that write a value through the System plug-in, which ships with
// every NSIS: for data that no NSIS command writes as the registry holds it
// (a type without a command, data over a standard makensis's limits, string
// data with text after a NUL or without its terminator). The value's bytes
// are built in a buffer in pieces that each fit a standard installer's
// strings, and RegCreateKeyEx and RegSetValueEx write them: the W functions
// in a Unicode installer, the A ones in an ANSI installer. Registers are
// saved and restored, a failure sets the error flag as NSIS's own commands
// do, and the key is closed on every path.
//
// The first such form in a script writes the macros they all use, guarded
// by !ifndef so that several included scripts share one definition. Key,
// name and text reach the macros as macro arguments only when they hold no
// "${": makensis expands such a sequence once on the !insertmacro line and
// again in the macro's body, which would change the text (a "${U+005C}"
// after a literal dollar would become an escape, a "${U+007B}" a symbol).
// Otherwise they are set into registers by StrCpy lines, which the usual
// escapes make safe.
//
// Each form reports the value it writes to the stream's recorder and keeps
// the stream's view frame, as every form of script_lines.h does. The
// plug-in's calls do not follow NSIS's SetRegView, so inside the 64-bit
// view's frame the forms name macros that add KEY_WOW64_64KEY on 64-bit
// Windows; the root stays a plain one, SHCTX choosing its hive at install
// time as NSIS does (IfShellVarContextAll).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/text.h"
#include "script/script_lines.h"
#include "script/text_stream.h"

namespace kalvoren {

// The most members one struct call of the System plug-in holds, and the
// longest text of them: the call then stays within a standard installer's
// strings (1023 characters) with room to spare.
inline constexpr std::size_t kMostPluginMembers = 96;
inline constexpr std::size_t kLongestPluginMembers = 960;

// The macros, as the first plug-in form writes them.
[[nodiscard]] std::string_view PluginMacros();
// Writes the macros unless the script holds them already; a form that
// writes plug-in lines inside UnicodeForms() or AnsiForms() calls it first.
void WritePluginMacros(ScriptStream& out);

// A value of the registry type `type` with exactly `bytes` as its data.
void PluginBytesLine(ScriptStream& out, std::string_view root, std::string_view key, QName name,
                     std::uint32_t type, std::span<const unsigned char> bytes);
void PluginBytesLine(ScriptStream& out, std::string_view root, std::string_view key, Name name,
                     std::uint32_t type, std::span<const unsigned char> bytes);

// A string or expandable string whose quoted, escaped token `qvalue` is
// longer than an installer's string: written in pieces that each are, the
// terminating NUL added. `text` is the run's text.
void PluginTextLine(ScriptStream& out, std::string_view root, std::string_view key, QName name,
                    std::uint32_t type, std::string_view qvalue, TextEncoding text);
void PluginTextLine(ScriptStream& out, std::string_view root, std::string_view key, Name name,
                    std::uint32_t type, std::string_view qvalue, TextEncoding text);

// The lines that choose between two forms when makensis builds the
// installer: what follows UnicodeForms() is read by a Unicode installer,
// what follows AnsiForms() by an ANSI one, up to EndForms().
void UnicodeForms(ScriptStream& out);
void AnsiForms(ScriptStream& out);
void EndForms(ScriptStream& out);

// A check that stops makensis when its NSIS_MAX_STRLEN is below `needed`:
// its error names `place` (plain text, made safe here) and then `reason`,
// taken as it stands.
void StringLengthGuard(ScriptStream& out, std::size_t needed, std::string_view place,
                       std::string_view reason);

}  // namespace kalvoren
