// What every script the converters write must look like, whatever their
// input: the begin banner, command lines of the known forms, the end banner,
// each exactly once. A command line is a command word, a root of letters,
// digits and underscores, and tokens that NSIS reads back as one argument
// each: quoted text in which every "$" starts an escape or a folder variable
// and no quote, CR, LF, vertical tab, form feed or NUL stands raw, a
// hexadecimal DWORD, or binary digits. (makensis reading a script as UTF-8
// ends a line at a vertical tab or form feed; "${U+000B}" and "${U+000C}"
// stand for them in every charset.) A literal dollar "$$" is never followed
// by a backslash and r, n or t, in which makensis would find the escape
// "$\n" (or "$\r", "$\t") at the second "$"; "${U+005C}" stands for such a
// backslash. Nor is it followed by a backslash and a quote of any kind (the
// closing one included), which makensis reads as an escaped quote: such a
// backslash is "$0", in a command framed by "Push $0", "StrCpy $0 "\"" and
// "Pop $0". A command longer than makensis reads on one line is continued
// with a backslash at the end of a line; no physical line is longer than
// that, and no continuation line begins with a blank (makensis drops it).
#pragma once

#include <array>
#include <cctype>
#include <string>
#include <string_view>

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
  while (next_command(command)) {
    Scratch scratch = Scratch::No;
    if (command == "Push $0") {
      if (!next_command(command) || command != "StrCpy $0 \"\\\"") {
        return fault.empty() ? "Push $0 without StrCpy after it" : fault;
      }
      if (!next_command(command))
        return fault.empty() ? "Push $0 without a command after it" : fault;
      scratch = Scratch::Yes;
    }
    std::string line_fault = CheckCommandLine(command, scratch);
    if (!line_fault.empty()) return line_fault + ": " + command;
    std::string pop;
    if (scratch == Scratch::Yes && (!next_command(pop) || pop != "Pop $0")) {
      return fault.empty() ? "no Pop $0 after: " + command : fault;
    }
  }
  return fault;
}

}  // namespace kalvoren::fuzz
