/*
 * Writes one registry value either as a single line or as a Unicode/ANSI pair of lines. Two
 * templates hold the logic, one for the plug-in and one for multi-strings, and the public
 * overloads pass them a QName or a Name unchanged. Both convert the stored text to the code page
 * before opening the pair, because the result decides what is reported and, for multi-strings,
 * whether a pair is needed at all.
 */
#include "script/exact_forms.h"

#include <span>

#include "script/line_builder.h"
#include "script/plugin_lines.h"
#include "script/typed_data.h"
#include "script/value_notes.h"

namespace kalvoren {
namespace {

std::span<const unsigned char> AsBytes(std::string_view data) {
  return {reinterpret_cast<const unsigned char*>(data.data()), data.size()};
}

template <typename NameT>
bool WritePluginStored(ScriptStream& out, std::string_view root, std::string_view key, NameT name,
                       std::uint32_t type, std::string_view stored, std::string& scratch) {
  lines::KeptBefore(out, root, key, name);
  // Empty data is the same in both.
  if (!IsTextType(type) || stored.empty()) {
    PluginBytesLine(out, root, key, name, type, AsBytes(stored));
    return false;
  }
  // Fills scratch while stored is still to be written, so stored must not point into scratch.
  const bool lost = AnsiFormOf(stored, scratch);
  // The view frame's lines, when the root needs them, come before both
  // forms, so that each kind of installer runs them.
  WritePluginMacros(out);
  EnterViewOf(out, root);
  UnicodeForms(out);
  PluginBytesLine(out, root, key, name, type, AsBytes(stored));
  AnsiForms(out);
  PluginBytesLine(out, root, key, name, type, AsBytes(scratch));
  EndForms(out);
  return lost;
}

template <typename NameT>
bool WriteMultiStringForms(ScriptStream& out, std::string_view root, std::string_view key,
                           NameT name, std::string_view stored, std::string& scratch, bool& lost) {
  lines::KeptBefore(out, root, key, name);
  lost = false;
  // ASCII units have a zero high byte: "A" is 41 00, and keeping only the 41 loses nothing.
  if (HoldsAsciiUnitsOnly(stored)) {
    MultiStringLine(out, root, key, name, AsBytes(stored));
    return true;
  }
  std::string ansi;
  lost = AnsiFormOf(stored, ansi);
  // Each code-page byte becomes a unit of its own, so the low bytes an ANSI installer keeps are
  // exactly the code page's text.
  WidenBytes(ansi, scratch);
  // The widened form can outgrow stored: in a double-byte code page a character of one unit (2
  // bytes) may take two bytes, hence two units (4 bytes). lost is cleared because the form with
  // the "?" is not used.
  if (scratch.size() > kLargestNsisData) {
    lost = false;
    return false;
  }
  // Where the code page's bytes are the units' low bytes, as for most Latin
  // text in Windows-1252, both kinds read the one line alike.
  if (scratch == stored) {
    MultiStringLine(out, root, key, name, AsBytes(stored));
    return true;
  }
  EnterViewOf(out, root);
  UnicodeForms(out);
  MultiStringLine(out, root, key, name, AsBytes(stored));
  AnsiForms(out);
  MultiStringLine(out, root, key, name, AsBytes(scratch));
  EndForms(out);
  return true;
}

}  // namespace

bool PluginStoredLine(ScriptStream& out, std::string_view root, std::string_view key, QName name,
                      std::uint32_t type, std::string_view stored, std::string& scratch) {
  return WritePluginStored(out, root, key, name, type, stored, scratch);
}

bool PluginStoredLine(ScriptStream& out, std::string_view root, std::string_view key, Name name,
                      std::uint32_t type, std::string_view stored, std::string& scratch) {
  return WritePluginStored(out, root, key, name, type, stored, scratch);
}

bool MultiStringForms(ScriptStream& out, std::string_view root, std::string_view key, QName name,
                      std::string_view stored, std::string& scratch, bool& lost) {
  return WriteMultiStringForms(out, root, key, name, stored, scratch, lost);
}

bool MultiStringForms(ScriptStream& out, std::string_view root, std::string_view key, Name name,
                      std::string_view stored, std::string& scratch, bool& lost) {
  return WriteMultiStringForms(out, root, key, name, stored, scratch, lost);
}

}  // namespace kalvoren
