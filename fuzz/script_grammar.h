// What every script the converters write must look like, whatever their
// input: the begin banner, command lines of the known forms, the end banner,
// each exactly once. A command line is a command word, a root of letters,
// digits and underscores, and tokens that NSIS reads back as one argument
// each: quoted text in which every "$" starts an escape or a folder variable
// and no quote, CR, LF, vertical tab, form feed or NUL stands raw, a
// hexadecimal DWORD, or binary digits. (makensis reading a script as UTF-8
// ends a line at a vertical tab or form feed; "${U+000B}" and "${U+000C}"
// stand for them in every charset, and "${U+XXXX}" of a C1 control or a
// private-use character for a byte the code page defines no character
// for.) A literal dollar "$$" is never followed
// by a backslash and r, n or t, in which makensis would find the escape
// "$\n" (or "$\r", "$\t") at the second "$"; "${U+005C}" stands for such a
// backslash. Nor is it followed by a backslash and a quote of any kind (the
// closing one included), which makensis reads as an escaped quote: such a
// backslash is "$0", in a command framed by "Push $0", "StrCpy $0 "\"" and
// "Pop $0". A command longer than makensis reads on one line is continued
// with a backslash at the end of a line; no physical line is longer than
// that, and no continuation line begins with a blank (makensis drops it).
//
// Values written through the System plug-in: the block of macros, once,
// before the first such line and outside any choice of forms; the one-line
// form, or the lines of one value from KalvorenRegBegin to KalvorenRegEnd
// (data pieces whose members add up to their sizes, text pieces each set
// into $R9 right before the macro that takes it, key and name set into $R7
// and $R8 where the end line names those registers); a key, name or text
// passed to a macro holds no "${", which makensis would expand twice. The
// forms for Unicode and ANSI installers between "!ifdef NSIS_UNICODE",
// "!else" and "!endif", unnested and outside a value; and the guard
// "!if ${NSIS_MAX_STRLEN} < N", "!error" with a message makensis shows as
// written, "!endif". Inside the 64-bit view's frame the one-line and the
// end macro end in "64".
//
// The 64-bit view's frame: "StrCmp $PROGRAMFILES32 $PROGRAMFILES64 +2"
// followed by "SetRegView 64" to enter it, by "SetRegView lastused" to leave
// it, each in turn, outside a plug-in value and a choice of forms; a script
// ends outside it.
#pragma once

#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "script/plugin_lines.h"

namespace kalvoren::fuzz {

// The longest physical line makensis reads.
inline constexpr std::size_t kLongestLine = 16382;

// Which "$" sequences a quoted token may hold.
enum class TokenKind { Key, Text };
// Whether the command stands between the lines that set "$0" to a backslash.
enum class Scratch { No, Yes };

inline bool IsQuote(char c) {
  return c == '"' || c == '\'' || c == '`';
}

// Characters that may not stand raw inside a quoted token.
inline bool BreaksToken(char c) {
  return c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\0';
}

// The length of the "${U+XXXX}" at the start of `text` that stands for a
// byte the code page defines no character for (a C1 control or a
// private-use character, as Windows widens such a byte), or 0.
inline std::size_t UndefinedByteFormLength(std::string_view text) {
  if (text.size() < 9 || !text.starts_with("${U+") || text[8] != '}') return 0;
  unsigned code = 0;
  for (std::size_t i = 4; i < 8; ++i) {
    const char c = text[i];
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return 0;
    code = code * 16 + static_cast<unsigned>(digit);
  }
  return (code >= 0x80 && code <= 0x9F) || (code >= 0xE000 && code <= 0xF8FF) ? 9 : 0;
}

// The length of the quoted token at the start of `text`, quotes included, or
// 0 when it is not a well-formed token of that kind.
inline std::size_t QuotedTokenLength(std::string_view text, TokenKind kind,
                                     Scratch scratch = Scratch::No) {
  static constexpr std::array<std::string_view, 8> kKeyEscapes = {
      "$$", "$\\\"", "$\\r", "$\\n", "${U+000B}", "${U+000C}", "${U+005C}", "${U+007B}"};
  static constexpr std::array<std::string_view, 5> kTextEscapes = {
      "$\\t", "$COMMONFILES\\", "$PROGRAMFILES\\", "$SYSDIR\\", "$WINDIR\\"};
  if (text.empty() || text[0] != '"') return 0;
  std::size_t i = 1;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') return i + 1;
    if (BreaksToken(c)) return 0;
    if (c != '$') {
      ++i;
      continue;
    }
    const std::string_view rest = text.substr(i);
    std::size_t escape = 0;
    for (std::string_view e : kKeyEscapes) {
      if (rest.starts_with(e)) escape = e.size();
    }
    if (kind == TokenKind::Text) {
      for (std::string_view e : kTextEscapes) {
        if (rest.starts_with(e)) escape = e.size();
      }
    }
    if (escape == 0) escape = UndefinedByteFormLength(rest);
    if (escape == 0) return 0;
    // After a literal dollar, a backslash and r, n or t would be an escape,
    // and an opening brace a compile-time symbol.
    const std::string_view after = rest.substr(escape);
    if (escape == 2 && rest.starts_with("$$") && after.size() >= 2 && after[0] == '\\' &&
        std::string_view("rnt").find(after[1]) != std::string_view::npos) {
      return 0;
    }
    if (escape == 2 && rest.starts_with("$$") && after.starts_with('{')) return 0;
    // After a literal dollar, a backslash and a quote would be an escaped
    // quote; "$0" stands for the backslash, and for nothing else.
    if (escape == 2 && rest.starts_with("$$") && after.size() >= 2 && after[0] == '\\' &&
        IsQuote(after[1])) {
      return 0;
    }
    if (escape == 2 && rest.starts_with("$$") && after.starts_with("$0")) {
      if (scratch == Scratch::No || after.size() < 3 || !IsQuote(after[2])) return 0;
      escape += 2;
    }
    i += escape;
  }
  return 0;
}

// Empty when `line` (without its line end) is one command of the known forms;
// otherwise what is wrong with it.
inline std::string CheckCommandLine(std::string_view line, Scratch scratch = Scratch::No) {
  if (line.ends_with('\\')) return "line ends with a backslash";
  const std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return "no command word";
  std::string_view command = line.substr(0, blank);
  std::size_t command_end = blank;
  if (command == "WriteRegMultiStr") {
    if (line.substr(blank).rfind(" /REGEDIT5 ", 0) != 0) return "multi-string without /REGEDIT5";
    command = "WriteRegMultiStr /REGEDIT5";
    command_end = blank + 10;
  }
  // An empty key's third line removes the subkey that created it, if empty.
  if (command == "DeleteRegKey" && line.substr(blank).rfind(" /ifempty ", 0) == 0) {
    command_end = blank + 9;
  }
  // WriteRegNone takes its data only when there is any: after the key and
  // the name, one more argument.
  const auto rest_has_data = [&](std::string_view) {
    std::string_view tail = line.substr(command_end + 1);
    const std::size_t root_end = tail.find(' ');
    if (root_end == std::string_view::npos) return false;
    tail.remove_prefix(root_end + 1);
    const std::size_t key_length = QuotedTokenLength(tail, TokenKind::Key, scratch);
    if (key_length == 0) return false;
    tail.remove_prefix(key_length);
    if (!tail.starts_with(' ')) return false;
    tail.remove_prefix(1);
    const std::size_t name_length = QuotedTokenLength(tail, TokenKind::Text, scratch);
    return name_length != 0 && name_length < tail.size();
  };
  // Arguments after the key: Q quoted text, D DWORD, B binary digits.
  std::string_view after_key;
  if (command == "DeleteRegKey") {
    after_key = "";
  } else if (command == "DeleteRegValue") {
    after_key = "Q";
  } else if (command == "WriteRegStr" || command == "WriteRegExpandStr") {
    after_key = "QQ";
  } else if (command == "WriteRegMultiStr /REGEDIT5") {
    after_key = "QM";
  } else if (command == "WriteRegDWORD") {
    after_key = "QD";
  } else if (command == "WriteRegBin") {
    after_key = "QB";
  } else if (command == "WriteRegNone") {
    after_key = rest_has_data(line) ? "QB" : "Q";
  } else {
    return "unknown command word";
  }
  std::string_view rest = line.substr(command_end + 1);
  std::size_t root = 0;
  while (root < rest.size() &&
         (std::isalnum(static_cast<unsigned char>(rest[root])) != 0 || rest[root] == '_')) {
    ++root;
  }
  if (root == 0 || root >= rest.size() || rest[root] != ' ') return "bad root";
  rest.remove_prefix(root + 1);
  const std::size_t key = QuotedTokenLength(rest, TokenKind::Key, scratch);
  if (key == 0) return "bad key token";
  rest.remove_prefix(key);
  for (char argument : after_key) {
    if (!rest.starts_with(' ')) return "missing argument";
    rest.remove_prefix(1);
    if (argument == 'Q') {
      const std::size_t length = QuotedTokenLength(rest, TokenKind::Text, scratch);
      if (length == 0) return "bad quoted token";
      rest.remove_prefix(length);
    } else if (argument == 'D') {
      if (!rest.starts_with("0x")) return "DWORD without 0x";
      const std::string_view digits = rest.substr(2);
      if (digits.empty() || digits.size() > 8 || (digits.size() > 1 && digits[0] == '0') ||
          digits.find_first_not_of("0123456789abcdef") != std::string_view::npos) {
        return "bad DWORD digits";
      }
      rest = "";
    } else if (argument == 'M') {
      // UTF-16LE of at least four bytes, the last four zero.
      if (rest.size() < 8 || rest.size() % 4 != 0 ||
          rest.find_first_not_of("0123456789abcdef") != std::string_view::npos ||
          !rest.ends_with("00000000")) {
        return "bad multi-string digits";
      }
      rest = "";
    } else if (rest != "\"\"") {
      if (rest.empty() ||
          rest.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) {
        return "bad binary digits";
      }
      rest = "";
    } else {
      rest = "";
    }
  }
  if (!rest.empty()) return "text after the last argument";
  if (scratch == Scratch::Yes && line.find("$$$0") == std::string_view::npos) {
    return "\"$0\" set for a command that does not use it";
  }
  return "";
}

// The state of the plug-in forms as a script goes on.
struct PluginState {
  bool macros = false;  // the macros are written
  enum class Forms { None, Unicode, Ansi } forms = Forms::None;
  bool in_value = false;  // between KalvorenRegBegin and KalvorenRegEnd
  bool key_set = false;
  bool name_set = false;
  bool text_set = false;  // $R9 holds a text piece not yet taken
};

inline bool IsDecimal(std::string_view digits) {
  return !digits.empty() && digits.size() <= 10 &&
         digits.find_first_not_of("0123456789") == std::string_view::npos &&
         (digits.size() == 1 || digits[0] != '0');
}

// A number as the plug-in forms write it: a decimal digit, or "0x" and hex
// digits without leading zeros.
inline bool IsMemberNumber(std::string_view number, std::size_t bytes) {
  if (number.size() == 1) return number[0] >= '0' && number[0] <= '9';
  if (!number.starts_with("0x") || number.size() < 3 || number.size() > 2 + 2 * bytes) return false;
  const std::string_view digits = number.substr(2);
  return digits.find_first_not_of("0123456789abcdef") == std::string_view::npos && digits[0] != '0';
}

// The bytes the members `members` write ("l" eight, "&iN " N), or 0 when
// they are not a list the plug-in forms write.
inline std::size_t MemberBytes(std::string_view members) {
  if (members.empty()) return 0;
  std::size_t bytes = 0;
  std::size_t count = 0;
  if (members.size() > kLongestPluginMembers) return 0;
  while (true) {
    const std::size_t comma = members.find(',');
    std::string_view member = members.substr(0, comma);
    std::size_t size = 0;
    if (member.starts_with("l")) {
      size = 8;
      member.remove_prefix(1);
    } else if (member.size() > 4 && member.starts_with("&i") && member[3] == ' ' &&
               (member[2] == '1' || member[2] == '2' || member[2] == '4')) {
      size = static_cast<std::size_t>(member[2] - '0');
      member.remove_prefix(4);
    }
    if (size == 0 || !IsMemberNumber(member, size)) return 0;
    bytes += size;
    if (++count > kMostPluginMembers) return 0;
    if (comma == std::string_view::npos) return bytes;
    members.remove_prefix(comma + 1);
  }
}

// The next word of `rest` (up to a blank or the end), taken off it.
inline std::string_view TakeWord(std::string_view& rest) {
  const std::size_t blank = rest.find(' ');
  const std::string_view word = rest.substr(0, blank);
  rest.remove_prefix(blank == std::string_view::npos ? rest.size() : blank + 1);
  return word;
}

inline bool IsRootWord(std::string_view root) {
  if (root.empty()) return false;
  for (const char c : root) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '_') return false;
  }
  return true;
}

// A quoted token at the start of `rest`, taken off it with the blank after
// it; `register_name` ("$R7", "$R8") is accepted too when `set`. Empty when
// it is none, else the token.
inline std::string_view TakeMacroToken(std::string_view& rest, TokenKind kind, Scratch scratch,
                                       std::string_view register_name = "", bool set = false) {
  const std::string quoted_register = '"' + std::string(register_name) + '"';
  if (!register_name.empty() && set && rest.starts_with(quoted_register)) {
    const std::string_view token = rest.substr(0, register_name.size() + 2);
    rest.remove_prefix(token.size());
    if (rest.starts_with(' ')) rest.remove_prefix(1);
    return token;
  }
  const std::size_t length = QuotedTokenLength(rest, kind, scratch);
  if (length == 0) return "";
  const std::string_view token = rest.substr(0, length);
  if (token.find("${") != std::string_view::npos) return "";  // expanded twice by the macro
  rest.remove_prefix(length);
  if (rest.starts_with(' ')) rest.remove_prefix(1);
  return token;
}

// The fault of a plug-in, choice or guard command, "" when it is right, or
// nullopt-like "-" when `command` is none of those.
inline std::string CheckPluginCommand(std::string_view command, Scratch scratch,
                                      PluginState& state) {
  const auto uses_scratch = [&](std::string_view line) {
    return scratch == Scratch::No || line.find("$$$0") != std::string_view::npos;
  };
  if (command == "!ifdef NSIS_UNICODE") {
    if (state.forms != PluginState::Forms::None || state.in_value) return "forms nested";
    state.forms = PluginState::Forms::Unicode;
    return "";
  }
  if (command == "!else") {
    if (state.forms != PluginState::Forms::Unicode || state.in_value) return "stray !else";
    state.forms = PluginState::Forms::Ansi;
    return "";
  }
  if (command == "!endif") {
    if (state.forms != PluginState::Forms::Ansi || state.in_value) return "stray !endif";
    state.forms = PluginState::Forms::None;
    return "";
  }
  std::string_view rest = command;
  if (rest.starts_with("StrCpy $R") && rest.size() > 11 && rest[10] == ' ') {
    const char which = rest[9];
    rest.remove_prefix(11);
    if (!state.in_value) return "register set outside a value";
    const TokenKind kind = which == '7' ? TokenKind::Key : TokenKind::Text;
    const std::size_t length = QuotedTokenLength(rest, kind, scratch);
    if (length == 0 || length != rest.size()) return "bad register text";
    if (!uses_scratch(rest)) return "\"$0\" set for a command that does not use it";
    if (which == '7') {
      state.key_set = true;
    } else if (which == '8') {
      state.name_set = true;
    } else if (which == '9') {
      if (state.text_set) return "text piece not taken";
      state.text_set = true;
    } else {
      return "unknown register";
    }
    return "";
  }
  if (!rest.starts_with("!insertmacro KalvorenReg")) return "-";
  if (!state.macros) return "plug-in line before the macros";
  rest.remove_prefix(std::string_view("!insertmacro ").size());
  const std::string_view macro = TakeWord(rest);
  if (macro == "KalvorenRegText") {
    if (!rest.empty() || !state.text_set) return "text macro without its piece";
    state.text_set = false;
    return "";
  }
  if (state.text_set) return "text piece not taken";
  if (macro == "KalvorenRegBegin") {
    if (state.in_value) return "value begun twice";
    if (!IsDecimal(rest)) return "bad buffer size";
    state = PluginState{state.macros, state.forms, true, false, false, false};
    return "";
  }
  if (macro == "KalvorenRegBytes") {
    if (!state.in_value) return "data outside a value";
    const std::string_view size = TakeWord(rest);
    if (!IsDecimal(size) || rest.size() < 2 || rest.front() != '"' || rest.back() != '"') {
      return "bad data piece";
    }
    if (std::to_string(MemberBytes(rest.substr(1, rest.size() - 2))) != size) {
      return "data piece of other members than its size";
    }
    return "";
  }
  const bool one_line = macro == "KalvorenReg" || macro == "KalvorenReg64";
  if (!one_line && macro != "KalvorenRegEnd" && macro != "KalvorenRegEnd64") {
    return "unknown macro";
  }
  if (one_line == state.in_value) return one_line ? "value inside a value" : "end without begin";
  if (!IsRootWord(TakeWord(rest))) return "bad root";
  if (TakeMacroToken(rest, TokenKind::Key, scratch, "$R7", !one_line && state.key_set).empty()) {
    return "bad key token";
  }
  if (TakeMacroToken(rest, TokenKind::Text, scratch, "$R8", !one_line && state.name_set).empty()) {
    return "bad name token";
  }
  const std::string_view type = TakeWord(rest);
  if (!IsDecimal(type) && !IsMemberNumber(type, 4)) return "bad type";
  if (one_line) {
    const std::string_view size = TakeWord(rest);
    if (!IsDecimal(size) || rest.size() < 2 || rest.front() != '"' || rest.back() != '"') {
      return "bad data";
    }
    const std::string_view members = rest.substr(1, rest.size() - 2);
    if (std::to_string(MemberBytes(members)) != size) return "data of other members than its size";
  } else if (!rest.empty()) {
    return "text after the type";
  }
  if (!uses_scratch(command)) return "\"$0\" set for a command that does not use it";
  state.in_value = false;
  return "";
}

// Empty when `message` (the text of an !error line after "!error ") is a
// quoted message makensis shows as written: no raw quote or line break,
// "$\"" for a quote, "${" only for the dollar and the string length symbols.
inline std::string CheckGuardMessage(std::string_view message) {
  if (message.size() < 2 || message.front() != '"' || message.back() != '"') {
    return "unquoted message";
  }
  message = message.substr(1, message.size() - 2);
  for (std::size_t i = 0; i < message.size(); ++i) {
    const auto c = static_cast<unsigned char>(message[i]);
    if (c < 0x20 || c == 0x7F || c == '"') return "raw character in the message";
    if (c != '$') continue;
    const std::string_view rest = message.substr(i);
    for (const std::string_view known : {"$\\\"", "${U+0024}", "${NSIS_MAX_STRLEN}"}) {
      if (rest.starts_with(known)) {
        i += known.size() - 1;
        break;
      }
    }
    if (rest.starts_with("${") && !rest.starts_with("${U+0024}") &&
        !rest.starts_with("${NSIS_MAX_STRLEN}")) {
      return "a symbol in the message";
    }
    if (rest.starts_with("$\\") && !rest.starts_with("$\\\"")) return "an escape in the message";
  }
  return "";
}

// Empty when `script` is the begin banner, command lines each ending with
// CR LF, and the end banner; otherwise the first fault and its line. A line
// longer than makensis reads is a fault unless the conversion said it wrote
// one (LongLines::Noted: a stretch with no place to break it).
enum class LongLines { Refused, Noted };
inline std::string CheckScript(std::string_view script, std::string_view begin_banner,
                               std::string_view end_banner,
                               LongLines long_lines = LongLines::Refused) {
  if (!script.starts_with(begin_banner)) return "script does not start with the begin banner";
  if (!script.ends_with(end_banner) || script.size() < begin_banner.size() + end_banner.size()) {
    return "script does not end with the end banner";
  }
  std::string_view body =
      script.substr(begin_banner.size(), script.size() - begin_banner.size() - end_banner.size());
  // The next command, its continuation lines joined; false at the end.
  std::string fault;
  const auto next_command = [&body, &fault, long_lines](std::string& command) {
    command.clear();
    bool continued = true;
    while (continued) {
      if (body.empty()) {
        if (!command.empty()) fault = "the last command is continued";
        return false;
      }
      const std::size_t end = body.find("\r\n");
      if (end == std::string_view::npos) {
        fault = "command line without CR LF";
        return false;
      }
      const std::string_view line = body.substr(0, end);
      body.remove_prefix(end + 2);
      if (line.find_first_of("\r\n") != std::string_view::npos) {
        fault = "raw CR or LF in: " + std::string(line);
        return false;
      }
      if (line.size() > kLongestLine && long_lines == LongLines::Refused) {
        fault = "line longer than makensis reads";
        return false;
      }
      if (!command.empty() && (line.empty() || static_cast<unsigned char>(line[0]) <= ' ')) {
        fault = "continuation line begins with a blank";
        return false;
      }
      continued = line.ends_with('\\');
      command += continued ? line.substr(0, line.size() - 1) : line;
    }
    return true;
  };
  std::string command;
  PluginState plugin;
  bool in_view64 = false;  // inside the 64-bit view's frame
  while (next_command(command)) {
    if (command == "StrCmp $PROGRAMFILES32 $PROGRAMFILES64 +2") {
      if (plugin.in_value || plugin.forms != PluginState::Forms::None) {
        return "view frame inside a plug-in value or a choice of forms";
      }
      if (!next_command(command)) return fault.empty() ? "view test without its line" : fault;
      if (command != (in_view64 ? "SetRegView lastused" : "SetRegView 64")) {
        return "view frame out of turn: " + command;
      }
      in_view64 = !in_view64;
      continue;
    }
    if (command == "!ifndef KALVOREN_REG_MACROS") {
      if (plugin.macros || plugin.forms != PluginState::Forms::None || plugin.in_value) {
        return "macros written twice or inside a choice of forms";
      }
      std::string_view block = PluginMacros();
      block.remove_prefix(block.find('\n') + 1);
      while (!block.empty()) {
        const std::string_view expected = block.substr(0, block.find('\n'));
        block.remove_prefix(expected.size() + 1);
        if (!next_command(command) || command != expected) {
          return fault.empty() ? "macros differ at: " + std::string(expected) : fault;
        }
      }
      plugin.macros = true;
      continue;
    }
    if (command.starts_with("!if ${NSIS_MAX_STRLEN} < ")) {
      if (!IsDecimal(std::string_view(command).substr(25))) return "bad guard: " + command;
      if (!next_command(command) || !command.starts_with("!error ")) {
        return fault.empty() ? "guard without its error" : fault;
      }
      const std::string message_fault = CheckGuardMessage(std::string_view(command).substr(7));
      if (!message_fault.empty()) return message_fault + ": " + command;
      if (!next_command(command) || command != "!endif") {
        return fault.empty() ? "guard without its end" : fault;
      }
      continue;
    }
    Scratch scratch = Scratch::No;
    if (command == "Push $0") {
      if (!next_command(command) || command != "StrCpy $0 \"\\\"") {
        return fault.empty() ? "Push $0 without StrCpy after it" : fault;
      }
      if (!next_command(command))
        return fault.empty() ? "Push $0 without a command after it" : fault;
      scratch = Scratch::Yes;
    }
    std::string line_fault = CheckPluginCommand(command, scratch, plugin);
    if (line_fault == "-") {
      line_fault =
          plugin.in_value ? "command inside a plug-in value" : CheckCommandLine(command, scratch);
    }
    if (!line_fault.empty()) return line_fault + ": " + command;
    std::string pop;
    if (scratch == Scratch::Yes && (!next_command(pop) || pop != "Pop $0")) {
      return fault.empty() ? "no Pop $0 after: " + command : fault;
    }
  }
  if (fault.empty() && (plugin.in_value || plugin.forms != PluginState::Forms::None)) {
    return "a plug-in value or a choice of forms is not ended";
  }
  if (fault.empty() && in_view64) return "the view frame is not left";
  return fault;
}

}  // namespace kalvoren::fuzz
