#include "script/plugin_lines.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "script/line_builder.h"
#include "script/root_names.h"
#include "script/text_search.h"

namespace kalvoren {
namespace {

using lines::KeptBefore;
using lines::LineBuilder;
using lines::Recorded;

// The registers hold, from KalvorenRegBegin to KalvorenRegEnd: $R0 the
// buffer, $R1 where the next piece goes, $R2 the size of the NUL after the
// last text piece (which the next piece overwrites), then the value's size;
// $R3 to $R6 the root, the access rights, the key and a status; $R7 and $R8
// the key and the name set by StrCpy lines, $R9 a text piece. "$0" is left
// alone: the scratch frame around a line sets it to a backslash, which a
// token may use. Every data buffer has two bytes more than the data, set to
// FFFF after it: the registry functions count a NUL right after string data
// into it when the data does not end with one.
//
// Inside the 64-bit view's frame (see ViewFrame) the forms use the macros
// KalvorenReg64 and KalvorenRegEnd64: they add KEY_WOW64_64KEY to the
// access rights on 64-bit Windows, where the frame has set SetRegView 64,
// since the plug-in's calls do not follow NSIS's own view. They set
// KALVOREN_REG_VIEW for the one value; KalvorenRegEnd sets it back.
constexpr std::string_view kMacrosBeforeRoots =
    "!ifndef KALVOREN_REG_MACROS\n"
    "!define KALVOREN_REG_MACROS\n"
    "; Values NSIS has no command for, written through the System plug-in.\n"
    "!ifdef NSIS_UNICODE\n"
    "!define KALVOREN_REG_AW W\n"
    "!else\n"
    "!define KALVOREN_REG_AW A\n"
    "!endif\n"
    "!define KALVOREN_REG_VIEW native\n"
    "!macro KalvorenRegRootIs ROOT NAME HKEY SAM\n"
    "!if \"${ROOT}\" == \"${NAME}\"\n"
    "!define /redef KALVOREN_REG_HKEY ${HKEY}\n"
    "!define /redef KALVOREN_REG_SAM ${SAM}\n"
    "!endif\n"
    "!macroend\n"
    "!macro KalvorenRegRoot ROOT\n"
    "!define /redef KALVOREN_REG_HKEY none\n";
// The shell context's names, NSIS's own, after the registry's roots.
constexpr std::string_view kMacrosAfterRoots =
    "!insertmacro KalvorenRegRootIs ${ROOT} SHCTX shctx 2\n"
    "!insertmacro KalvorenRegRootIs ${ROOT} SHELL_CONTEXT shctx 2\n"
    "!insertmacro KalvorenRegRootIs ${ROOT} SHCTXANY shctx 2\n"
    "!insertmacro KalvorenRegRootIs ${ROOT} SHCTX32 shctx 0x202\n"
    "!insertmacro KalvorenRegRootIs ${ROOT} SHCTX64 shctx 0x102\n"
    "!if \"${KALVOREN_REG_HKEY}\" == none\n"
    "!error \"${ROOT} is no registry root\"\n"
    "!else if \"${KALVOREN_REG_HKEY}\" == shctx\n"
    "StrCpy $R3 0x80000001\n"
    "IfShellVarContextAll 0 +2\n"
    "StrCpy $R3 0x80000002\n"
    "!else\n"
    "StrCpy $R3 ${KALVOREN_REG_HKEY}\n"
    "!endif\n"
    "StrCpy $R4 ${KALVOREN_REG_SAM}\n"
    "!if ${KALVOREN_REG_VIEW} == 64\n"
    "StrCmp $PROGRAMFILES32 $PROGRAMFILES64 +2\n"
    "IntOp $R4 $R4 | 0x100\n"
    "!endif\n"
    "!macroend\n"
    "!macro KalvorenRegBegin SIZE\n"
    "System::Store \"s\"\n"
    "IntOp $R0 ${SIZE} + 2\n"
    "System::Alloc $R0\n"
    "Pop $R0\n"
    "StrCpy $R1 $R0\n"
    "StrCpy $R2 0\n"
    "!macroend\n"
    "!macro KalvorenRegBytes SIZE MEMBERS\n"
    "System::Call \"*$R1(${MEMBERS})\"\n"
    "IntOp $R1 $R1 + ${SIZE}\n"
    "!macroend\n"
    "!macro KalvorenRegText\n"
    "IntOp $R1 $R1 - $R2\n"
    "StrLen $R2 $R9\n"
    "System::Call \"kernel32::lstrcpy${KALVOREN_REG_AW}(p R1, t R9)\"\n"
    "IntOp $R2 $R2 + 1\n"
    "IntOp $R2 $R2 * ${NSIS_CHAR_SIZE}\n"
    "IntOp $R1 $R1 + $R2\n"
    "StrCpy $R2 ${NSIS_CHAR_SIZE}\n"
    "!macroend\n"
    "!macro KalvorenRegEnd ROOT KEY NAME TYPE\n"
    "!define /redef KALVOREN_REG_DONE kalvoren_reg_${__COUNTER__}\n"
    "IntOp $R2 $R1 - $R0\n"
    "System::Call \"*$R1(&i2 0xFFFF)\"\n"
    "!insertmacro KalvorenRegRoot ${ROOT}\n"
    "StrCpy $R6 \"${KEY}\"\n"
    "System::Call \"advapi32::RegCreateKeyEx${KALVOREN_REG_AW}(p R3, t R6, i 0, p 0, i 0, i R4, "
    "p 0, *p .R5, p 0) i .R6\"\n"
    "StrCmp $R6 0 0 ${KALVOREN_REG_DONE}\n"
    "StrCpy $R6 \"${NAME}\"\n"
    "System::Call \"advapi32::RegSetValueEx${KALVOREN_REG_AW}(p R5, t R6, i 0, i ${TYPE}, p R0, "
    "i R2) i .R6\"\n"
    "System::Call \"advapi32::RegCloseKey(p R5)\"\n"
    "${KALVOREN_REG_DONE}:\n"
    "System::Free $R0\n"
    "StrCmp $R6 0 +2\n"
    "SetErrors\n"
    "System::Store \"l\"\n"
    "!define /redef KALVOREN_REG_VIEW native\n"
    "!macroend\n"
    "!macro KalvorenRegEnd64 ROOT KEY NAME TYPE\n"
    "StrCpy $R7 \"${KEY}\"\n"
    "StrCpy $R8 \"${NAME}\"\n"
    "!define /redef KALVOREN_REG_VIEW 64\n"
    "!insertmacro KalvorenRegEnd ${ROOT} $R7 $R8 ${TYPE}\n"
    "!macroend\n"
    "!macro KalvorenReg ROOT KEY NAME TYPE SIZE MEMBERS\n"
    "!insertmacro KalvorenRegBegin ${SIZE}\n"
    "!if \"${MEMBERS}\" != \"\"\n"
    "!insertmacro KalvorenRegBytes ${SIZE} \"${MEMBERS}\"\n"
    "!endif\n"
    "StrCpy $R7 \"${KEY}\"\n"
    "StrCpy $R8 \"${NAME}\"\n"
    "!insertmacro KalvorenRegEnd ${ROOT} $R7 $R8 ${TYPE}\n"
    "!macroend\n"
    "!macro KalvorenReg64 ROOT KEY NAME TYPE SIZE MEMBERS\n"
    "!insertmacro KalvorenRegBegin ${SIZE}\n"
    "!if \"${MEMBERS}\" != \"\"\n"
    "!insertmacro KalvorenRegBytes ${SIZE} \"${MEMBERS}\"\n"
    "!endif\n"
    "StrCpy $R7 \"${KEY}\"\n"
    "StrCpy $R8 \"${NAME}\"\n"
    "!define /redef KALVOREN_REG_VIEW 64\n"
    "!insertmacro KalvorenRegEnd ${ROOT} $R7 $R8 ${TYPE}\n"
    "!macroend\n"
    "!endif\n";

// The macros: KalvorenRegRoot takes every name of a registry root that
// NSIS takes, made from the table of roots in the order of their handles,
// with the suffixed names of the roots of both views.
std::string MakeMacros() {
  std::string macros(kMacrosBeforeRoots);
  std::array<const RootKeyRow*, RootKeyTable.size()> by_handle{};
  for (const RootKeyRow& row : RootKeyTable) {
    by_handle[static_cast<std::uint32_t>(row.handle) - 0x80000000u] = &row;
  }
  const auto add = [&macros](std::string_view name, std::string_view hkey, std::string_view sam) {
    macros += "!insertmacro KalvorenRegRootIs ${ROOT} ";
    macros += name;
    macros += ' ';
    macros += hkey;
    macros += ' ';
    macros += sam;
    macros += '\n';
  };
  for (const RootKeyRow* row : by_handle) {
    char digits[8];
    const auto written =
        std::to_chars(digits, digits + sizeof digits, static_cast<std::uint32_t>(row->handle), 16);
    const std::string hkey = "0x" + std::string(digits, written.ptr);
    add(row->short_name, hkey, "2");
    add(row->long_name, hkey, "2");
    if (!row->in_views) continue;
    const std::string name(row->short_name);
    add(name + "ANY", hkey, "2");
    add(name + "32", hkey, "0x202");
    add(name + "64", hkey, "0x102");
  }
  macros += kMacrosAfterRoots;
  return macros;
}

// A text piece holds at most this many of an installer's characters, and
// a folder variable counts as the longest path it may stand for.
constexpr std::size_t kTextPieceUnits = 1000;
constexpr std::size_t kFolderVariableUnits = 260;
// The buffer of a text value: each piece and its NUL in UTF-16.
constexpr std::size_t kTextPieceBytes = 2 * (kTextPieceUnits + 1);

// A token makensis reads the same through a macro's argument: one without
// "${", which it would expand again in the macro's body.
bool PassesThroughMacro(std::string_view token) {
  return token.find("${") == std::string_view::npos;
}

std::string_view Bare(QName name) {
  std::string_view text = name.text;
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    text = text.substr(1, text.size() - 2);
  }
  return text;
}
std::string_view Bare(Name name) {
  return name.text;
}

void AppendNumber(std::string& out, std::uint64_t number) {
  char digits[24];
  if (number < 10) {
    out += static_cast<char>('0' + number);
    return;
  }
  out += "0x";
  const auto result = std::to_chars(digits, digits + sizeof digits, number, 16);
  out.append(digits, result.ptr);
}

// A struct member that writes `size` bytes (8, 4, 2 or 1) of little-endian
// `value`.
void AppendMember(std::string& out, std::size_t size, std::uint64_t value) {
  if (size == 8) {
    out += 'l';
  } else {
    out += "&i";
    out += static_cast<char>('0' + size);
    out += ' ';
  }
  AppendNumber(out, value);
}

struct MemberPiece {
  std::size_t bytes = 0;
  std::string members;
};

// The data as pieces of struct members, made one piece at a time, so that
// a value of many megabytes is never held as members whole: eight bytes a
// member, the last bytes four, two and one at a time.
class MemberPieces {
 public:
  explicit MemberPieces(std::span<const unsigned char> bytes) : bytes_(bytes) {}

  // The next piece into `piece`; false after the last.
  bool Next(MemberPiece& piece) {
    piece = MemberPiece{};
    std::size_t count = 0;
    if (pending_) {
      // The member that did not fit the piece before begins this one.
      piece.members = member_;
      piece.bytes = member_bytes_;
      count = 1;
      pending_ = false;
    }
    while (at_ < bytes_.size()) {
      const std::size_t left = bytes_.size() - at_;
      const std::size_t size = left >= 8 ? 8 : left >= 4 ? 4 : left >= 2 ? 2 : 1;
      std::uint64_t value = 0;
      for (std::size_t i = size; i-- > 0;) value = value << 8 | bytes_[at_ + i];
      member_.clear();
      AppendMember(member_, size, value);
      at_ += size;
      if (count == kMostPluginMembers ||
          piece.members.size() + 1 + member_.size() > kLongestPluginMembers) {
        member_bytes_ = size;
        pending_ = true;
        return true;
      }
      if (count != 0) piece.members += ',';
      piece.members += member_;
      piece.bytes += size;
      ++count;
    }
    return count != 0;
  }
  // True once every piece was made.
  [[nodiscard]] bool AtEnd() const { return at_ >= bytes_.size() && !pending_; }

 private:
  std::span<const unsigned char> bytes_;
  std::size_t at_ = 0;
  std::string member_;
  std::size_t member_bytes_ = 0;
  bool pending_ = false;  // member_ waits for the next piece
};

std::string Decimal(std::size_t number) {
  return std::to_string(number);
}

// A registry type as the plug-in reads an integer: in decimal up to the
// largest positive 32-bit number, in hex beyond it.
std::string TypeNumber(std::uint32_t type) {
  if (type <= 0x7FFFFFFF) return Decimal(type);
  std::string number;
  AppendNumber(number, type);
  return number;
}

void WriteBegin(ScriptStream& out, std::size_t size) {
  std::string line = "!insertmacro KalvorenRegBegin ";
  line += Decimal(size);
  line += '\n';
  out.Write(line);
}

// The key and the name of KalvorenRegEnd: each itself, or the register that
// a StrCpy line sets to it first.
template <typename NameT>
void WriteEnd(ScriptStream& out, std::string_view root, std::string_view key, NameT name,
              std::uint32_t type) {
  const bool key_passes = PassesThroughMacro(key);
  const bool name_passes = PassesThroughMacro(Bare(name));
  if (!key_passes) LineBuilder(LineBuilder::NoRoot{}, out, "StrCpy", "$R7", key).End();
  if (!name_passes) LineBuilder(LineBuilder::NoRoot{}, out, "StrCpy", "$R8", Bare(name)).End();
  std::string tail = " ";
  tail += TypeNumber(type);
  const std::string_view macro =
      out.Frame().Frames(root) ? "!insertmacro KalvorenRegEnd64" : "!insertmacro KalvorenRegEnd";
  if (name_passes) {
    LineBuilder(out, macro, root, key_passes ? key : "$R7", name, std::string_view(tail)).End();
  } else {
    LineBuilder(out, macro, root, key_passes ? key : "$R7", QName{"\"$R8\""},
                std::string_view(tail))
        .End();
  }
  Recorded(out, root, key, name);
}

template <typename NameT>
void WriteBytes(ScriptStream& out, std::string_view root, std::string_view key, NameT name,
                std::uint32_t type, std::span<const unsigned char> bytes) {
  KeptBefore(out, root, key, name);
  WritePluginMacros(out);
  EnterViewOf(out, root);
  MemberPieces pieces(bytes);
  MemberPiece piece;
  const bool any = pieces.Next(piece);
  if (pieces.AtEnd() && PassesThroughMacro(key) && PassesThroughMacro(Bare(name))) {
    std::string tail = " ";
    tail += TypeNumber(type);
    tail += ' ';
    tail += Decimal(bytes.size());
    tail += " \"";
    if (any) tail += piece.members;
    tail += '"';
    const std::string_view macro =
        out.Frame().Frames(root) ? "!insertmacro KalvorenReg64" : "!insertmacro KalvorenReg";
    LineBuilder(out, macro, root, key, name, std::string_view(tail)).End();
    Recorded(out, root, key, name);
    return;
  }
  WriteBegin(out, bytes.size());
  std::string line;
  for (bool more = any; more; more = pieces.Next(piece)) {
    line.assign("!insertmacro KalvorenRegBytes ");
    line += Decimal(piece.bytes);
    line += " \"";
    line += piece.members;
    line += "\"\n";
    out.Write(line);
  }
  WriteEnd(out, root, key, name, type);
}

bool IsWordCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The bytes of the "$" sequence at `at` and the installer's characters it
// stands for: an escape and "$$" one, a folder variable the longest path.
std::size_t DollarSequence(std::string_view text, std::size_t at, std::size_t& units) {
  units = 1;
  if (at + 1 >= text.size()) return 1;
  const char next = text[at + 1];
  if (next == '$') return 2;
  if (next == '\\') return at + 2 < text.size() ? 3 : 2;
  if (next == '{') {
    const std::size_t close = text.find('}', at);
    return close == std::string_view::npos ? text.size() - at : close + 1 - at;
  }
  std::size_t end = at + 1;
  while (end < text.size() && IsWordCharacter(text[end])) ++end;
  units = kFolderVariableUnits;
  return end - at;
}

// Where the next text piece of the escaped text `text` ends, from `at` on:
// at most kTextPieceUnits of an installer's characters, an escape, a
// variable and a character never cut.
std::size_t TextPieceEnd(std::string_view text, std::size_t at, TextEncoding encoding) {
  std::size_t units = 0;
  std::size_t end = at;
  while (end < text.size()) {
    std::size_t length = 0;
    std::size_t cost = 0;
    if (text[end] == '$') {
      length = DollarSequence(text, end, cost);
    } else {
      length = CharacterLength(text, end, encoding);
      // In the code page a character takes its bytes in an ANSI installer;
      // in UTF-8 one beyond ASCII takes two units at most (a surrogate pair,
      // or a double-byte character once an ANSI installer narrows it).
      cost = encoding == TextEncoding::Ansi ? length : length == 1 ? 1 : 2;
    }
    if (units + cost > kTextPieceUnits && end > at) break;
    units += cost;
    end += length;
  }
  return end;
}

template <typename NameT>
void WriteText(ScriptStream& out, std::string_view root, std::string_view key, NameT name,
               std::uint32_t type, std::string_view qvalue, TextEncoding text) {
  KeptBefore(out, root, key, name);
  WritePluginMacros(out);
  EnterViewOf(out, root);
  if (qvalue.size() >= 2 && qvalue.front() == '"' && qvalue.back() == '"') {
    qvalue = qvalue.substr(1, qvalue.size() - 2);
  }
  std::size_t count = 0;
  for (std::size_t at = 0; at < qvalue.size(); at = TextPieceEnd(qvalue, at, text)) ++count;
  WriteBegin(out, count * kTextPieceBytes);
  for (std::size_t at = 0; at < qvalue.size();) {
    const std::size_t end = TextPieceEnd(qvalue, at, text);
    LineBuilder(LineBuilder::NoRoot{}, out, "StrCpy", "$R9", qvalue.substr(at, end - at)).End();
    out.Write("!insertmacro KalvorenRegText\n");
    at = end;
  }
  WriteEnd(out, root, key, name, type);
}

}  // namespace

std::string_view PluginMacros() {
  static const std::string macros = MakeMacros();
  return macros;
}

void WritePluginMacros(ScriptStream& out) {
  if (out.PluginMacrosWritten()) return;
  out.MarkPluginMacrosWritten();
  const std::size_t begin = out.Position();
  out.Write(PluginMacros());
  out.NotePluginMacros({begin, out.Position()});
}

void PluginBytesLine(ScriptStream& out, std::string_view root, std::string_view key, QName name,
                     std::uint32_t type, std::span<const unsigned char> bytes) {
  WriteBytes(out, root, key, name, type, bytes);
}

void PluginBytesLine(ScriptStream& out, std::string_view root, std::string_view key, Name name,
                     std::uint32_t type, std::span<const unsigned char> bytes) {
  WriteBytes(out, root, key, name, type, bytes);
}

void PluginTextLine(ScriptStream& out, std::string_view root, std::string_view key, QName name,
                    std::uint32_t type, std::string_view qvalue, TextEncoding text) {
  WriteText(out, root, key, name, type, qvalue, text);
}

void PluginTextLine(ScriptStream& out, std::string_view root, std::string_view key, Name name,
                    std::uint32_t type, std::string_view qvalue, TextEncoding text) {
  WriteText(out, root, key, name, type, qvalue, text);
}

void UnicodeForms(ScriptStream& out) {
  out.Write("!ifdef NSIS_UNICODE\n");
}

void AnsiForms(ScriptStream& out) {
  out.Write("!else\n");
}

void EndForms(ScriptStream& out) {
  out.Write("!endif\n");
}

void StringLengthGuard(ScriptStream& out, std::size_t needed, std::string_view place,
                       std::string_view reason) {
  const std::string_view message = place;
  // In a compile-time message makensis reads "$\" escapes and expands
  // "${...}"; a dollar before either is written as the symbol for a dollar.
  // Control characters would break the message's line.
  std::string line = "!if ${NSIS_MAX_STRLEN} < ";
  line += Decimal(needed);
  line += "\n!error \"";
  for (std::size_t i = 0; i < message.size(); ++i) {
    const char c = message[i];
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"') {
      line += "$\\\"";
    } else if (c == '$' && i + 1 < message.size() &&
               (message[i + 1] == '\\' || message[i + 1] == '{')) {
      line += "${U+0024}";
    } else if (byte < 0x20 || byte == 0x7F) {
      line += '?';
    } else {
      line += c;
    }
  }
  line += reason;
  line += "\"\n!endif\n";
  out.Write(line);
}

}  // namespace kalvoren
