/*
 * Writes into an NSIS install script the lines that save registry keys, values and trees before
 * the script changes them, and writes the uninstall script that puts them back. ScriptBegun has to
 * come first, since the later lines use the macros and the backup name it defines. BeforeValue,
 * BeforeKey and BeforeKeyDeletion go just before the line that makes the change; what they write
 * is also noted in entries_, in script order. WriteUninstall reads entries_ backwards, so it
 * belongs after the last change has been noted. The uninstall decides on the user's machine, by
 * looking for the backup key under the roots in homes_, whether to undo the changes or run the
 * caller's plain uninstall.
 */
#include "script/install_backup.h"

#include <cstdio>

#include "base/ascii_case.h"
#include "base/digest.h"
#include "script/line_builder.h"
#include "script/plugin_lines.h"
#include "script/root_names.h"
#include "script/script_lines.h"

namespace kalvoren {
namespace {

using lines::LineBuilder;

// The macros every line of the backup uses, once per script. Between
// KalvorenBackupBegin (System::Store "s") and the end of each "In" macro
// (System::Store "l") the registers hold: $R3 the root of the kept key, $R4
// the root of the backup (the home), $R5 and $R6 the view flag the home and
// the kept key are opened with (KEY_WOW64_64KEY on 64-bit Windows with -64,
// for the roots that the view's frame sets; none otherwise), $R7 the key,
// $R8 the value's name, $R9 a key of the backup; $1 to $6 are scratch. "$0"
// is never touched: the scratch frame around a line may have set it to a
// backslash that a key or name uses.
constexpr std::string_view kMacros = R"nsis(!ifndef KALVOREN_BACKUP_MACROS
!define KALVOREN_BACKUP_MACROS
; The install's backup of what it changes, and the uninstall's way back.
!macro KalvorenBackupRoot_HKCR VIEW
!insertmacro KalvorenBackupAt 0x80000000 HKCR 0x80000002 0x100 ${VIEW}
!macroend
!macro KalvorenBackupRoot_HKEY_CLASSES_ROOT VIEW
!insertmacro KalvorenBackupAt 0x80000000 HKCR 0x80000002 0x100 ${VIEW}
!macroend
!macro KalvorenBackupRoot_HKCU VIEW
!insertmacro KalvorenBackupAt 0x80000001 HKCU 0x80000001 0x100 ${VIEW}
!macroend
!macro KalvorenBackupRoot_HKEY_CURRENT_USER VIEW
!insertmacro KalvorenBackupAt 0x80000001 HKCU 0x80000001 0x100 ${VIEW}
!macroend
!macro KalvorenBackupRoot_HKLM VIEW
!insertmacro KalvorenBackupAt 0x80000002 HKLM 0x80000002 0x100 ${VIEW}
!macroend
!macro KalvorenBackupRoot_HKEY_LOCAL_MACHINE VIEW
!insertmacro KalvorenBackupAt 0x80000002 HKLM 0x80000002 0x100 ${VIEW}
!macroend
!macro KalvorenBackupRoot_HKU VIEW
!insertmacro KalvorenBackupAt 0x80000003 HKU 0x80000002 0 ${VIEW}
!macroend
!macro KalvorenBackupRoot_HKEY_USERS VIEW
!insertmacro KalvorenBackupAt 0x80000003 HKU 0x80000002 0 ${VIEW}
!macroend
!macro KalvorenBackupRoot_HKPD VIEW
!insertmacro KalvorenBackupAt 0x80000004 HKPD 0x80000002 0 ${VIEW}
!macroend
!macro KalvorenBackupRoot_HKEY_PERFORMANCE_DATA VIEW
!insertmacro KalvorenBackupAt 0x80000004 HKPD 0x80000002 0 ${VIEW}
!macroend
!macro KalvorenBackupRoot_HKCC VIEW
!insertmacro KalvorenBackupAt 0x80000005 HKCC 0x80000002 0 ${VIEW}
!macroend
!macro KalvorenBackupRoot_HKEY_CURRENT_CONFIG VIEW
!insertmacro KalvorenBackupAt 0x80000005 HKCC 0x80000002 0 ${VIEW}
!macroend
!macro KalvorenBackupRoot_HKDD VIEW
!insertmacro KalvorenBackupAt 0x80000006 HKDD 0x80000002 0 ${VIEW}
!macroend
!macro KalvorenBackupRoot_HKEY_DYN_DATA VIEW
!insertmacro KalvorenBackupAt 0x80000006 HKDD 0x80000002 0 ${VIEW}
!macroend
!macro KalvorenBackupRoot_SHCTX VIEW
!insertmacro KalvorenBackupAt shctx SHCTX shctx 0x100 ${VIEW}
!macroend
!macro KalvorenBackupRoot_SHELL_CONTEXT VIEW
!insertmacro KalvorenBackupAt shctx SHCTX shctx 0x100 ${VIEW}
!macroend
!macro KalvorenBackupAt HKEY LABEL HOME FRAMED VIEW
!define /redef KALVOREN_BK_LABEL ${LABEL}
!if "${HKEY}" == shctx
StrCpy $R3 0x80000001
IfShellVarContextAll 0 +2
StrCpy $R3 0x80000002
StrCpy $R4 $R3
!else
StrCpy $R3 ${HKEY}
StrCpy $R4 ${HOME}
!endif
StrCpy $R5 0
StrCpy $R6 0
!if ${VIEW} == 64
StrCmp $PROGRAMFILES32 $PROGRAMFILES64 +3
StrCpy $R5 0x100
StrCpy $R6 ${FRAMED}
!endif
!macroend
!macro KalvorenBackupRoot ROOT VIEW
!insertmacro KalvorenBackupRoot_${ROOT} ${VIEW}
!macroend
!macro KalvorenBackupBegin
System::Store "s"
!macroend
; Five instructions: $1 is 0 when the backup's key $R9 has the value $R8.
!macro KalvorenBackupHas
IntOp $2 $R5 | 0x20019
System::Call "advapi32::RegOpenKeyExW(p R4, w R9, i 0, i r2, *p .r3) i .r1"
StrCmp $1 0 0 +3
System::Call "advapi32::RegQueryValueExW(p r3, w R8, p 0, p 0, p 0, p 0) i .r1"
System::Call "advapi32::RegCloseKey(p r3)"
!macroend
; Twenty instructions: copies the value $R8 of key FROMKEY under FROM into
; key TOKEY under TO, type and bytes; $1 is 0 when it did. The jumps are
; relative: makensis resolves each label by a search through all of them,
; which a script of many values would make slow.
!macro KalvorenBackupCopy FROM FROMKEY FROMVIEW TO TOKEY TOVIEW
IntOp $2 ${FROMVIEW} | 0x20019
System::Call "advapi32::RegOpenKeyExW(p ${FROM}, w ${FROMKEY}, i 0, i r2, *p .r3) i .r1"
StrCmp $1 0 0 +18
System::Call "advapi32::RegQueryValueExW(p r3, w R8, p 0, *i .r4, p 0, *i 0 r5) i .r1"
StrCmp $1 0 0 +14
IntOp $6 $5 + 2
System::Alloc $6
Pop $6
System::Call "advapi32::RegQueryValueExW(p r3, w R8, p 0, *i .r4, p r6, *i r5 r5) i .r1"
System::Call "advapi32::RegCloseKey(p r3)"
StrCmp $1 0 0 +6
IntOp $2 ${TOVIEW} | 0x20006
System::Call "advapi32::RegCreateKeyExW(p ${TO}, w ${TOKEY}, i 0, p 0, i 0, i r2, p 0, *p .r3, p 0) i .r1"
StrCmp $1 0 0 +3
System::Call "advapi32::RegSetValueExW(p r3, w R8, i 0, i r4, p r6, i r5) i .r1"
System::Call "advapi32::RegCloseKey(p r3)"
System::Free $6
Goto +3
System::Call "advapi32::RegCloseKey(p r3)"
StrCpy $1 2
!macroend
!macro KalvorenKeepValueIn ROOT VIEW
!insertmacro KalvorenBackupRoot ${ROOT} ${VIEW}
StrCpy $R9 "${KALVOREN_BACKUP}\Values\${KALVOREN_BK_LABEL}\$R7"
!insertmacro KalvorenBackupHas
StrCmp $1 0 +36
StrCpy $R9 "${KALVOREN_BACKUP}\Absent\${KALVOREN_BK_LABEL}\$R7"
!insertmacro KalvorenBackupHas
StrCmp $1 0 +29
StrCpy $R9 "${KALVOREN_BACKUP}\Values\${KALVOREN_BK_LABEL}\$R7"
!insertmacro KalvorenBackupCopy R3 R7 $R6 R4 R9 $R5
StrCmp $1 0 +7
StrCpy $R9 "${KALVOREN_BACKUP}\Absent\${KALVOREN_BK_LABEL}\$R7"
IntOp $2 $R5 | 0x20006
System::Call "advapi32::RegCreateKeyExW(p R4, w R9, i 0, p 0, i 0, i r2, p 0, *p .r3, p 0) i .r1"
StrCmp $1 0 0 +3
System::Call "advapi32::RegSetValueExW(p r3, w R8, i 0, i 0, p 0, i 0)"
System::Call "advapi32::RegCloseKey(p r3)"
System::Store "l"
!macroend
!macro KalvorenUndoValueIn ROOT VIEW
!insertmacro KalvorenBackupRoot ${ROOT} ${VIEW}
StrCpy $R9 "${KALVOREN_BACKUP}\Values\${KALVOREN_BK_LABEL}\$R7"
!insertmacro KalvorenBackupCopy R4 R9 $R5 R3 R7 $R6
StrCmp $1 0 +13
StrCpy $R9 "${KALVOREN_BACKUP}\Absent\${KALVOREN_BK_LABEL}\$R7"
!insertmacro KalvorenBackupHas
StrCmp $1 0 0 +6
IntOp $2 $R6 | 0x20006
System::Call "advapi32::RegOpenKeyExW(p R3, w R7, i 0, i r2, *p .r3) i .r1"
StrCmp $1 0 0 +3
System::Call "advapi32::RegDeleteValueW(p r3, w R8)"
System::Call "advapi32::RegCloseKey(p r3)"
System::Store "l"
!macroend
!macro KalvorenKeepKeyIn ROOT VIEW
!insertmacro KalvorenBackupRoot ${ROOT} ${VIEW}
StrCpy $R9 "${KALVOREN_BACKUP}\Created\${KALVOREN_BK_LABEL}"
StrCpy $R8 $R7
IntOp $2 $R6 | 0x20019
System::Call "advapi32::RegOpenKeyExW(p R3, w R8, i 0, i r2, *p .r3) i .r1"
StrCmp $1 0 +13
IntOp $2 $R5 | 0x20006
System::Call "advapi32::RegCreateKeyExW(p R4, w R9, i 0, p 0, i 0, i r2, p 0, *p .r3, p 0) i .r1"
StrCmp $1 0 0 +11
System::Call "advapi32::RegSetValueExW(p r3, w R8, i 0, i 0, p 0, i 0)"
System::Call "advapi32::RegCloseKey(p r3)"
StrLen $4 $R8
IntOp $4 $4 - 1
IntCmp $4 0 +6 +6
StrCpy $5 $R8 1 $4
StrCmp $5 "\" 0 -3
StrCpy $R8 $R8 $4
Goto -14
System::Call "advapi32::RegCloseKey(p r3)"
System::Store "l"
!macroend
!macro KalvorenUndoKeyIn ROOT VIEW
!insertmacro KalvorenBackupRoot ${ROOT} ${VIEW}
StrCpy $R9 "${KALVOREN_BACKUP}\Created\${KALVOREN_BK_LABEL}"
StrCpy $R8 $R7
!insertmacro KalvorenBackupHas
StrCmp $1 0 0 +13
IntOp $2 $R6 | 0x20019
System::Call "advapi32::RegOpenKeyExW(p R3, w R7, i 0, i r2, *p .r3) i .r1"
StrCmp $1 0 0 +10
System::Call "advapi32::RegQueryInfoKeyW(p r3, p 0, p 0, p 0, *i 0 r4, p 0, p 0, *i 0 r5, p 0, p 0, p 0, p 0) i .r1"
System::Call "advapi32::RegCloseKey(p r3)"
StrCmp $1 0 0 +7
IntOp $4 $4 + $5
StrCmp $4 0 0 +5
StrCmp $R6 0 +3
System::Call "advapi32::RegDeleteKeyExW(p R3, w R7, i R6, i 0)"
Goto +2
System::Call "advapi32::RegDeleteKeyW(p R3, w R7)"
System::Store "l"
!macroend
!macro KalvorenKeepTreeIn ROOT VIEW DIGEST
!insertmacro KalvorenBackupRoot ${ROOT} ${VIEW}
StrCpy $R9 "${KALVOREN_BACKUP}\Trees\${DIGEST}"
IntOp $2 $R5 | 0x20019
System::Call "advapi32::RegOpenKeyExW(p R4, w R9, i 0, i r2, *p .r3) i .r1"
StrCmp $1 0 0 +3
System::Call "advapi32::RegCloseKey(p r3)"
Goto +13
IntOp $2 $R6 | 0x20019
System::Call "advapi32::RegOpenKeyExW(p R3, w R7, i 0, i r2, *p .r4) i .r6"
StrCmp $6 0 0 +2
StrCpy $R9 "$R9\Tree"
IntOp $2 $R5 | 0x2001F
System::Call "advapi32::RegCreateKeyExW(p R4, w R9, i 0, p 0, i 0, i r2, p 0, *p .r3, p 0) i .r1"
StrCmp $1 0 0 +4
StrCmp $6 0 0 +2
System::Call "shlwapi::SHCopyKeyW(p r4, p 0, p r3, i 0)"
System::Call "advapi32::RegCloseKey(p r3)"
StrCmp $6 0 0 +2
System::Call "advapi32::RegCloseKey(p r4)"
System::Store "l"
!macroend
!macro KalvorenUndoTreeIn ROOT VIEW DIGEST
!insertmacro KalvorenBackupRoot ${ROOT} ${VIEW}
StrCpy $R9 "${KALVOREN_BACKUP}\Trees\${DIGEST}\Tree"
IntOp $2 $R5 | 0x20019
System::Call "advapi32::RegOpenKeyExW(p R4, w R9, i 0, i r2, *p .r4) i .r1"
StrCmp $1 0 0 +7
IntOp $2 $R6 | 0x2001F
System::Call "advapi32::RegCreateKeyExW(p R3, w R7, i 0, p 0, i 0, i r2, p 0, *p .r3, p 0) i .r1"
StrCmp $1 0 0 +3
System::Call "shlwapi::SHCopyKeyW(p r4, p 0, p r3, i 0)"
System::Call "advapi32::RegCloseKey(p r3)"
System::Call "advapi32::RegCloseKey(p r4)"
System::Store "l"
!macroend
!macro KalvorenKeepValue ROOT KEY NAME VIEW
System::Store "s"
StrCpy $R7 "${KEY}"
StrCpy $R8 "${NAME}"
!insertmacro KalvorenKeepValueIn ${ROOT} ${VIEW}
!macroend
!macro KalvorenUndoValue ROOT KEY NAME VIEW
System::Store "s"
StrCpy $R7 "${KEY}"
StrCpy $R8 "${NAME}"
!insertmacro KalvorenUndoValueIn ${ROOT} ${VIEW}
!macroend
!macro KalvorenKeepKey ROOT KEY VIEW
System::Store "s"
StrCpy $R7 "${KEY}"
!insertmacro KalvorenKeepKeyIn ${ROOT} ${VIEW}
!macroend
!macro KalvorenUndoKey ROOT KEY VIEW
System::Store "s"
StrCpy $R7 "${KEY}"
!insertmacro KalvorenUndoKeyIn ${ROOT} ${VIEW}
!macroend
!macro KalvorenKeepTree ROOT KEY VIEW DIGEST
System::Store "s"
StrCpy $R7 "${KEY}"
!insertmacro KalvorenKeepTreeIn ${ROOT} ${VIEW} ${DIGEST}
!macroend
!macro KalvorenUndoTree ROOT KEY VIEW DIGEST
System::Store "s"
StrCpy $R7 "${KEY}"
!insertmacro KalvorenUndoTreeIn ${ROOT} ${VIEW} ${DIGEST}
!macroend
!macro KalvorenIfBackup ROOT VIEW FOUND
System::Store "s"
!insertmacro KalvorenBackupRoot ${ROOT} ${VIEW}
StrCpy $R9 "${KALVOREN_BACKUP}"
IntOp $2 $R5 | 0x20019
System::Call "advapi32::RegOpenKeyExW(p R4, w R9, i 0, i r2, *p .r3) i .r1"
StrCmp $1 0 0 +2
System::Call "advapi32::RegCloseKey(p r3)"
StrCmp $1 0 0 +3
System::Store "l"
Goto ${FOUND}
System::Store "l"
!macroend
!endif
)nsis";

// makensis expands a macro's body after putting the arguments in, so a "${" in an argument would
// be read a second time there. The test is deliberately coarse: a "${" anywhere sends the text the
// longer way in MacroLine, while a plain variable such as $INSTDIR passes.
bool PassesThroughMacro(std::string_view token) {
  return token.find("${") == std::string_view::npos;
}

// The short name of a root as a line names it (long or short, any case).
std::string_view RootLabel(std::string_view root) {
  // Kept apart from the handle table because the shell context is no fixed root: the macros choose
  // between the user's and the machine's root at run time. So SHCTX never counts as the same root
  // as HKCU or HKLM here.
  if (EqualAsciiIgnoringCase(root, "SHCTX") || EqualAsciiIgnoringCase(root, "SHELL_CONTEXT")) {
    return "SHCTX";
  }
  if (const std::optional<RootKey> key = RootKeyNamed(root)) {
    for (const RootKeyRow& row : RootKeyTable) {
      if (row.handle == *key) return row.short_name;
    }
  }
  // A root that neither test knows comes back as it was given, so the result may be a view into
  // the argument and must not outlive it.
  return root;
}

// The root whose "Software" holds the backup of a root's keys.
std::string_view HomeOf(std::string_view root) {
  // Has to agree with the HOME argument of the KalvorenBackupRoot_ macros: HKCR, HKU and the other
  // roots keep their backup under HKLM, and only HKCU and SHCTX keep their own. If the two
  // differed, the uninstall would look for the backup, and delete it, under another root than the
  // one the install wrote to.
  const std::string_view label = RootLabel(root);
  if (label == "HKCU" || label == "SHCTX") return label;
  return "HKLM";
}

// Names the backup's copy of a deleted tree. Root and key are folded first, so HKEY_LOCAL_MACHINE
// with "Software\Foo" and HKLM with "SOFTWARE\foo" both digest "HKLM\SOFTWARE\FOO".
// BeforeKeyDeletion and WriteUninstall each work it out from the same root and key, so a change to
// the folding changes both sides alike, but no longer finds trees kept by installers built before
// it.
std::string TreeDigest(std::string_view root, std::string_view key) {
  std::string folded(RootLabel(root));
  folded += '\\';
  for (const char c : key) folded += static_cast<char>(AsciiUpper(c));
  const Digest digest = DigestOf(folded);
  // Two 64-bit halves of 16 hex digits each, zero-padded so the name is always 32 characters, and
  // one byte for snprintf's terminator.
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(digest.high),
                static_cast<unsigned long long>(digest.low));
  return std::string(text, 32);
}

// Case is ignored for ASCII letters only. Two spellings that differ in the case of another letter
// count as two keys, which costs a second macro line and no more, because the macros leave alone
// what has been kept already.
bool SameKey(std::string_view a_root, std::string_view a_key, std::string_view b_root,
             std::string_view b_key) {
  return RootLabel(a_root) == RootLabel(b_root) && EqualAsciiIgnoringCase(a_key, b_key);
}

// A line "!insertmacro MACRO ROOT "KEY" ["NAME"] TAIL"; with a key or name
// that makensis would expand again in the macro's body, the registers are
// set by StrCpy lines instead and the macro's "In" part is named.
void MacroLine(ScriptStream& out, std::string_view macro, std::string_view root,
               std::string_view key, const std::string_view* name, std::string_view tail) {
  // One "${" in either argument is enough for the long form, as key and name travel in the same
  // macro call.
  const bool passes = PassesThroughMacro(key) && (name == nullptr || PassesThroughMacro(*name));
  std::string command = "!insertmacro ";
  command += macro;
  if (passes) {
    if (name != nullptr) {
      LineBuilder(out, command, root, key, Name{*name}, tail).End();
    } else {
      LineBuilder(out, command, root, key, tail).End();
    }
    return;
  }
  // This saves the registers, so it has to come before $R7 and $R8 are set; the "In" macro ends by
  // restoring them. The pair must stay together, or the System plugin's stack is left unbalanced.
  out.Write("!insertmacro KalvorenBackupBegin\n");
  LineBuilder(LineBuilder::NoRoot{}, out, "StrCpy", "$R7", key).End();
  if (name != nullptr) LineBuilder(LineBuilder::NoRoot{}, out, "StrCpy", "$R8", *name).End();
  // For KalvorenKeepKey, HKLM and the 64-bit view this gives "!insertmacro KalvorenKeepKeyIn HKLM
  // 64". The tail is joined straight onto the root, so it has to begin with a space.
  std::string line = command;
  line += "In ";
  line += root;
  line += tail;
  line += '\n';
  out.Write(line);
}

// The keys from `key` up to its top-level key, `key` first, that are not
// also above or at `stop` (the key checked before it), each once.
void KeyAndAncestors(std::string_view key, std::string_view stop,
                     std::vector<std::string_view>& out) {
  // The caller reuses one vector for many keys. The views put into it point into `key`, whose text
  // must live as long as they are used.
  out.clear();
  std::string_view at = key;
  while (!at.empty()) {
    // The backslash test keeps the match to whole key names. With stop "Software\A\C" and key
    // "Software\A\B", the key itself is added and "Software\A" is shared, which ends the walk;
    // with stop "Software\AB", "Software\A" is not shared, as a "B" follows it there. An empty
    // stop shares nothing.
    const bool shared = stop.size() >= at.size() &&
                        EqualAsciiIgnoringCase(stop.substr(0, at.size()), at) &&
                        (stop.size() == at.size() || stop[at.size()] == '\\');
    // Whatever lies above a shared key is above `stop` as well, so the walk can end here.
    if (shared) break;
    out.push_back(at);
    const std::size_t cut = at.rfind('\\');
    // A backslash at the very start has no key name before it, so the walk ends there instead of
    // going on with an empty one.
    if (cut == std::string_view::npos || cut == 0) break;
    at = at.substr(0, cut);
  }
}

}  // namespace

// The name is put unescaped into a quoted !define and into registry paths, so quotes, "$" and
// backslashes are refused: they would end the string, be expanded, or add a key level. An empty
// name would make the backup's path that of the key above all backups, which the uninstall deletes
// with everything in it.
bool IsBackupName(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                         (c >= '0' && c <= '9') || c == ' ' || c == '.' || c == '-' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

InstallBackup::InstallBackup(std::string name, RegistryView view)
    : name_(std::move(name)), view_(view) {}

// The VIEW argument of the macros, which test it against 64. The leading space is needed because
// MacroLine and WriteUninstall append the word directly to a root.
std::string_view InstallBackup::ViewWord() const {
  return view_ == RegistryView::Native64 ? " 64" : " 0";
}

void InstallBackup::ScriptBegun(ScriptStream& out) {
  // The text guards itself with !ifndef, so it does no harm in a script that has already read
  // another copy of it.
  out.Write(kMacros);
  // The macro bodies read KALVOREN_BACKUP where they are inserted, not where they are defined, so
  // this value holds for the lines after it until the next /redef. That lets files with different
  // backup names share one set of macros.
  out.Write("!define /redef KALVOREN_BACKUP \"Software\\Kalvoren\\Backup\\" + name_ + "\"\n");
}

// Writes a length guard only for paths that could overflow the 1024 characters of a standard
// makensis build. With a name of 4 characters the sum is 25 + 4 + 14 + key + 1, so a key of 980
// characters gives 1024 and no guard, and one of 981 gives 1025 and a guard. "Absent" stands for
// "Values" too, being as long, and SHCTX is the longest label.
void InstallBackup::GuardKeyLength(ScriptStream& out, std::string_view root,
                                   std::string_view key) const {
  // The longest key of the backup, "Software\Kalvoren\Backup\NAME\Absent\SHCTX\"
  // and the key, which an installer's strings must hold whole.
  const std::size_t needed = std::string_view("Software\\Kalvoren\\Backup\\").size() +
                             name_.size() + std::string_view("\\Absent\\SHCTX\\").size() +
                             key.size() + 1;
  if (needed <= 1024) return;
  std::string place(root);
  place += '\\';
  place += key;
  std::string reason = ": the backup of a key this long needs NSIS_MAX_STRLEN ";
  reason += std::to_string(needed);
  // Left for makensis to expand, so the message shows the limit of the build that compiles the
  // script.
  reason += " or more (this one has ${NSIS_MAX_STRLEN})";
  StringLengthGuard(out, needed, place, reason);
}

// Writes the line that records, at install time, which of the key and the keys above it do not
// exist yet. It has to run before the line that creates the key, for afterwards the key would look
// as if it had always been there.
void InstallBackup::CheckKey(ScriptStream& out, std::string_view root, std::string_view key) {
  if (key.empty()) return;  // a root is always there
  // Lines after lines of one key: it was checked for the first of them.
  for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
    // Value and tree entries in between are passed over, and only the nearest key entry is
    // compared. A key that comes back after another one is checked again, which is harmless: by
    // then the macro finds it present and records nothing.
    if (entry->change != Change::Key) continue;
    if (SameKey(entry->root, entry->key, root, key)) return;
    break;
  }
  GuardKeyLength(out, root, key);
  MacroLine(out, "KalvorenKeepKey", root, key, nullptr, ViewWord());
  entries_.push_back({Change::Key, std::string(root), std::string(key), {}});
  const std::string home(HomeOf(root));
  // HomeOf yields one of three labels, so this list stays at three entries at most and a linear
  // look through it is enough.
  bool known = false;
  for (const std::string& place : homes_) known = known || place == home;
  if (!known) homes_.push_back(home);
}

void InstallBackup::BeforeValue(ScriptStream& out, std::string_view root, std::string_view key,
                                std::string_view name) {
  // A form made of other forms: the inner ones name the same value.
  if (!entries_.empty()) {
    // Only the last entry is compared, as nested forms write their lines one after another. A
    // later write to the same value gets its own line, and the macro then finds the value under
    // Values or Absent and keeps the first record, the one from before the install.
    const Entry& last = entries_.back();
    if (last.change == Change::Value && SameKey(last.root, last.key, root, key) &&
        EqualAsciiIgnoringCase(last.name, name)) {
      return;
    }
  }
  // The key's entry goes in ahead of the value's. Undone in reverse, the value is then put back or
  // removed first, and a key the install created can be empty when its turn comes.
  CheckKey(out, root, key);
  MacroLine(out, "KalvorenKeepValue", root, key, &name, ViewWord());
  entries_.push_back({Change::Value, std::string(root), std::string(key), std::string(name)});
}

// For a line that creates a key without writing a value; the key's own record is enough to undo
// it.
void InstallBackup::BeforeKey(ScriptStream& out, std::string_view root, std::string_view key) {
  CheckKey(out, root, key);
}

// Has to come before the deletion, since the macro copies the tree while it still exists. If this
// tree's backup key is already there, the macro leaves it, so a second deletion or a repeated
// install does not replace the first copy. CheckKey is not needed, as a deletion creates no key,
// and the backup's path holds a digest of fixed length instead of the key, so it does not grow
// with it.
void InstallBackup::BeforeKeyDeletion(ScriptStream& out, std::string_view root,
                                      std::string_view key) {
  std::string tail(ViewWord());
  tail += ' ';
  tail += TreeDigest(root, key);
  MacroLine(out, "KalvorenKeepTree", root, key, nullptr, tail);
  entries_.push_back({Change::Tree, std::string(root), std::string(key), {}});
  // CheckKey has not run on this path, so the home is noted here as well; otherwise a script that
  // only deletes keys would have no place to look for its backup.
  const std::string home(HomeOf(root));
  bool known = false;
  for (const std::string& place : homes_) known = known || place == home;
  if (!known) homes_.push_back(home);
}

// An estimate of the memory the entries take: capacities are counted, not sizes, and a short
// string held inside its own object is counted with it again. name_ and homes_ are not included.
std::size_t InstallBackup::BytesHeld() const {
  std::size_t bytes = entries_.capacity() * sizeof(Entry);
  for (const Entry& entry : entries_) {
    bytes += entry.root.capacity() + entry.key.capacity() + entry.name.capacity();
  }
  return bytes;
}

// Writes one file with two branches: the undo of entries_, and the plain uninstall that `without`
// writes, for a machine where the install left no backup. `without` is called once and is given a
// stream of its own, not `out`.
void InstallBackup::WriteUninstall(ScriptStream& out,
                                   const std::function<void(ScriptStream&)>& without) const {
  BeginBanner(out);
  UninstallVersionCheck(out);
  // Written again so that this file works without the install script; where that was read first,
  // the !ifndef skips this copy.
  out.Write(kMacros);
  out.Write("!define /redef KALVOREN_BACKUP \"Software\\Kalvoren\\Backup\\" + name_ + "\"\n");
  // The counter is read once, here, so the labels below share one number, and two such files in
  // one script do not define the same label twice.
  out.Write("!define /redef KALVOREN_BK_FILE kalvoren_backup_${__COUNTER__}\n");
  // The first home that has the backup key jumps to the found label, and the undo lines then cover
  // all homes. If none has it, control falls through to the Goto below.
  for (const std::string& home : homes_) {
    std::string line = "!insertmacro KalvorenIfBackup ";
    line += home;
    line += ViewWord();
    line += " ${KALVOREN_BK_FILE}_found\n";
    out.Write(line);
  }
  out.Write("Goto ${KALVOREN_BK_FILE}_none\n${KALVOREN_BK_FILE}_found:\n");

  // Each change undone, the last first: a value written after its key was
  // deleted goes before the key tree comes back, and a key the install
  // created goes once what the install put into it has gone.
  std::vector<std::string_view> keys;
  // The index is tested before it is lowered, so an empty list runs no step and the unsigned index
  // never wraps inside the loop.
  for (std::size_t i = entries_.size(); i-- > 0;) {
    const Entry& entry = entries_[i];
    switch (entry.change) {
      case Change::Value: {
        const std::string_view name = entry.name;
        MacroLine(out, "KalvorenUndoValue", entry.root, entry.key, &name, ViewWord());
        break;
      }
      case Change::Tree: {
        // Must be built just as in BeforeKeyDeletion, or the macro would open a tree name that was
        // never written.
        std::string tail(ViewWord());
        tail += ' ';
        tail += TreeDigest(entry.root, entry.key);
        MacroLine(out, "KalvorenUndoTree", entry.root, entry.key, nullptr, tail);
        break;
      }
      case Change::Key: {
        // The keys above it that the key checked before it shares are
        // deleted with that one, after everything the install put below them.
        std::string_view stop;
        // Finds the key entry just before this one. If it is under another root, stop stays empty
        // and the whole chain is tried. That costs only extra lines, since the macro deletes a key
        // only when the install recorded creating it and it has no subkeys or values left.
        for (std::size_t j = i; j-- > 0;) {
          if (entries_[j].change != Change::Key) continue;
          if (RootLabel(entries_[j].root) == RootLabel(entry.root)) stop = entries_[j].key;
          break;
        }
        KeyAndAncestors(entry.key, stop, keys);
        // Deepest first: a parent can be empty only after its child has gone.
        for (const std::string_view key : keys) {
          MacroLine(out, "KalvorenUndoKey", entry.root, key, nullptr, ViewWord());
        }
        break;
      }
    }
  }
  // Only after all the undo lines, which read from the backup. The two keys above it go only if
  // empty, so the backup of another program under the same home keeps both of them.
  for (const std::string& home : homes_) {
    std::string backup = "Software\\Kalvoren\\Backup\\" + name_;
    LineBuilder(out, "DeleteRegKey", home, backup).End();
    LineBuilder(out, "DeleteRegKey /ifempty", home, "Software\\Kalvoren\\Backup").End();
    LineBuilder(out, "DeleteRegKey /ifempty", home, "Software\\Kalvoren").End();
  }
  // What the frame still has open is closed before the Goto, because lines after the jump would
  // not run on this branch.
  const std::string_view close = out.Frame().AtEnd();
  if (!close.empty()) out.Write(close);
  out.Write("Goto ${KALVOREN_BK_FILE}_done\n${KALVOREN_BK_FILE}_none:\n");

  // The file without a backup, between its opening lines and its end banner.
  ScriptStream opening{std::string()};
  BeginBanner(opening);
  UninstallVersionCheck(opening);
  ScriptStream ending{std::string()};
  EndBanner(ending);
  // Taken from the same functions that write the banners, so the comparison below follows any
  // change to their text.
  const std::string head = opening.TakeKept();
  const std::string tail = ending.TakeKept();
  ScriptStream plain{std::string()};
  // Set before `without` runs, so that its lines are written for the view the backup uses.
  plain.SetRegistryView(view_);
  without(plain);
  std::string body = plain.TakeKept();
  std::string_view middle = body;
  // Each end is cut only if it matches, so a text without these lines is kept whole. `out` already
  // has the opening and gets its end banner below, once for both branches.
  if (middle.starts_with(head)) middle.remove_prefix(head.size());
  if (middle.ends_with(tail)) middle.remove_suffix(tail.size());
  out.WriteConverted(middle);
  // Both branches meet here: the undo jumps over the plain lines, and the plain lines run on into
  // it.
  out.Write("${KALVOREN_BK_FILE}_done:\n");
  EndBanner(out);
}

}  // namespace kalvoren
