// Stored data written so that both kinds of installer install it exactly:
// text data through the System plug-in as UTF-16LE in a Unicode installer
// and in the code page in an ANSI one (whose registry functions widen it
// again), and multi-strings beyond ASCII with WriteRegMultiStr /REGEDIT5 in
// a form for each kind, since an ANSI installer keeps only the low byte of
// each unit it is given. The two forms are chosen when makensis builds the
// installer (UnicodeForms, AnsiForms).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "script/script_lines.h"
#include "script/text_stream.h"

namespace kalvoren {

// The stored data `stored` of the type `type` through the plug-in. Returns
// true when a character the code page lacks became "?" in the ANSI form.
// `scratch` is a buffer the caller keeps from value to value.
bool PluginStoredLine(ScriptStream& out, std::string_view root, std::string_view key, QName name,
                      std::uint32_t type, std::string_view stored, std::string& scratch);
bool PluginStoredLine(ScriptStream& out, std::string_view root, std::string_view key, Name name,
                      std::uint32_t type, std::string_view stored, std::string& scratch);

// The multi-string `stored`, which IsCommandMultiString accepts and whose
// bytes makensis takes: text whose code-page bytes are its units' low bytes
// (ASCII above all) in the one line both installers read alike, other text
// in a line for each. False, with nothing written, when
// makensis would not take the ANSI installer's form (it has more than
// kLargestNsisData bytes); `lost` is set as PluginStoredLine's result.
bool MultiStringForms(ScriptStream& out, std::string_view root, std::string_view key, QName name,
                      std::string_view stored, std::string& scratch, bool& lost);
bool MultiStringForms(ScriptStream& out, std::string_view root, std::string_view key, Name name,
                      std::string_view stored, std::string& scratch, bool& lost);

}  // namespace kalvoren
