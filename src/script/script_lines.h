// The exact text of everything that reaches the script: the two banners and
// one operation per command line form. Tokens arrive already escaped, and so
// hold no line feed (escaping writes one as "$\n"), nor does a root: each
// form ends its line with the one line end it writes. The forms only place
// the tokens, but for a backslash after a literal dollar that
// makensis would take as escaping a quote: that one is written as "$0", and
// the command is framed by lines that set "$0" to a backslash and restore it.
// Numbers are lower-case hexadecimal after "0x".
//
// Each form that writes a value or deletes a key or value reports that to the
// stream's recorder (script/line_recorder.h), if it has one; a new form adds
// one such call after its line. Before its first line it tells the stream's
// keeper (script/change_keeper.h, option -backup) what it is about to change.
//
// With the 64-bit view, the forms keep the stream's view frame (see
// ViewFrame): the frame's lines a root needs come before the form's own
// line, and the end banner closes the frame.
//
// A form has two variants where the value name comes in two shapes: the
// REG-file variant takes the name with its quotes (QName), the registry
// variant takes it bare (Name) and adds the quotes. Both give the same line.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "script/text_stream.h"

namespace kalvoren {

// A value name escaped and enclosed in double quotes ("\"\"" for the default).
struct QName {
  std::string_view text;
};
// A value name escaped, without quotes (empty for the default).
struct Name {
  std::string_view text;
};

// A token that a form appends straight into the line it builds, so that a
// long value exists once, in the line, and not also in a buffer of the
// caller's. A string token appends its quotes as well; a token of hex
// digits appends at least one digit, and nothing but digits.
class LineToken {
 public:
  virtual void AppendTo(std::string& line) = 0;

 protected:
  ~LineToken() = default;
};

void BeginBanner(ScriptStream& out);
// Closes the stream's view frame, then the banner.
void EndBanner(ScriptStream& out);

// Writes the view frame's lines, if any, that a line naming `root` needs
// before it in the stream's registry view (see ViewFrame). Every form calls
// it before its line; a form that builds its line by other means must too.
void EnterViewOf(ScriptStream& out, std::string_view root);

void DeleteKeyLine(ScriptStream& out, std::string_view root, std::string_view key);
// Creates the key without writing a value of it, as the registry editor
// creates a key, and leaves one that exists as it was. NSIS creates a key
// only by writing a value, so a value is written into a subkey of a name no
// key bears ("{kalvoren-new-key}"), which goes again: three lines. A root
// (an empty key) is always there and takes none.
void EmptyKeyLine(ScriptStream& out, std::string_view root, std::string_view key);
void DeleteValueLine(ScriptStream& out, std::string_view root, std::string_view key, QName name);

// The compile-time check that opens the uninstall file, after its begin
// banner: a makensis older than 3.06 stops with a message, since its
// DeleteRegKey /ifempty deletes keys that still hold values.
void UninstallVersionCheck(ScriptStream& out);

// The two commands of the uninstall file. They report nothing: they undo
// what the script wrote and are not part of it.
void UninstallValueLine(ScriptStream& out, std::string_view root, std::string_view key, Name name);
void UninstallKeyLine(ScriptStream& out, std::string_view root, std::string_view key);

void StringLine(ScriptStream& out, std::string_view root, std::string_view key, QName name,
                std::string_view qvalue);
void StringLine(ScriptStream& out, std::string_view root, std::string_view key, Name name,
                std::string_view qvalue);
void ExpandStringLine(ScriptStream& out, std::string_view root, std::string_view key, QName name,
                      std::string_view qvalue);
void ExpandStringLine(ScriptStream& out, std::string_view root, std::string_view key, Name name,
                      std::string_view qvalue);
// The same two forms with the quoted value built in the line.
void StringLine(ScriptStream& out, std::string_view root, std::string_view key, QName name,
                LineToken& qvalue);
void ExpandStringLine(ScriptStream& out, std::string_view root, std::string_view key, QName name,
                      LineToken& qvalue);

void DwordLine(ScriptStream& out, std::string_view root, std::string_view key, QName name,
               std::uint32_t number);
void DwordLine(ScriptStream& out, std::string_view root, std::string_view key, Name name,
               std::uint32_t number);

// Binary data with no digits is written as "" so that makensis, which
// refuses WriteRegBin without a data parameter, accepts the line.
void BinaryLine(ScriptStream& out, std::string_view root, std::string_view key, QName name,
                std::string_view hextext);
void BinaryLine(ScriptStream& out, std::string_view root, std::string_view key, Name name,
                std::span<const unsigned char> bytes);
// Binary data whose hex digits (one at least) are built in the line.
void BinaryLine(ScriptStream& out, std::string_view root, std::string_view key, QName name,
                LineToken& hexdigits);

// Multi-string data as UTF-16LE bytes, which end with four zero bytes as
// makensis requires (see MultiStringBytes).
void MultiStringLine(ScriptStream& out, std::string_view root, std::string_view key, QName name,
                     std::span<const unsigned char> bytes);
void MultiStringLine(ScriptStream& out, std::string_view root, std::string_view key, Name name,
                     std::span<const unsigned char> bytes);

// A value of no type; its data, when there is any, in hex digits or bytes.
void NoneLine(ScriptStream& out, std::string_view root, std::string_view key, QName name,
              std::string_view hextext);
void NoneLine(ScriptStream& out, std::string_view root, std::string_view key, Name name,
              std::span<const unsigned char> bytes);
// A value of no type whose hex digits (one at least) are built in the line.
void NoneLine(ScriptStream& out, std::string_view root, std::string_view key, QName name,
              LineToken& hexdigits);

}  // namespace kalvoren
