; kalvoren-menu: adds "Convert to nsis script" to the right-click menu of REG
; files, or removes it when it is already there. It copies no files and shows
; no window of its own; its whole interface is three message boxes. The entry
; starts kalvoren.exe, as found at setup time, on the clicked file with -O,
; which writes the ".nsh" script beside the REG file.
;
; Built by makensis with these symbols (the build passes them):
;   OUTFILE       path of the setup to write
;   VERSION_FILE  path of the version.nsh the build writes, which defines
;                 VERSION, four dotted numbers: the version of the package
;   ICON          path of the setup's icon

!ifndef OUTFILE | VERSION_FILE | ICON
  !error "define OUTFILE, VERSION_FILE and ICON on the makensis command line"
!endif
!include "${VERSION_FILE}"

Unicode true
Name "Kalvoren context menu"
Caption "Kalvoren context menu Setup"
OutFile "${OUTFILE}"
Icon "${ICON}"
SilentInstall silent
CRCCheck on
; The entry lives under HKEY_CLASSES_ROOT, which only an administrator may
; change for every user.
RequestExecutionLevel admin

VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "Kalvoren"
VIAddVersionKey "FileDescription" "Kalvoren context menu Setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "The Kalvoren contributors"
VIAddVersionKey "LegalCopyright" "The Kalvoren contributors"
VIAddVersionKey "OriginalFilename" "kalvoren-menu.exe"

Section "Kalvoren context menu command for REG-files"
  ; The entry counts as present when its command can be read as a string;
  ; a verb key without a command value is offered for adding again.
  ReadRegStr $R1 HKCR "regfile\shell\Kalvoren\command" ""
  IfErrors add

  ; Only Yes goes on: No, Escape (Cancel) and a box that could not be shown
  ; at all (0) all leave the registry as it is.
  MessageBox MB_YESNO|MB_ICONQUESTION "Do you want to remove 'Convert to nsis script' item from REG-files right-click menu?" IDYES remove
  Goto done
remove:
  ; Takes the command subkey and anything added below the verb with it.
  DeleteRegKey HKCR "regfile\shell\Kalvoren"
  Goto done

add:
  MessageBox MB_YESNO|MB_ICONQUESTION "This will add 'Convert to nsis script' item to REG-files right-click menu. Do you want to proceed?" IDYES search
  Goto done
search:
  ; The system's search: the setup's own folder first, then the current
  ; folder, the system and Windows folders and every folder on PATH.
  SearchPath $R1 "kalvoren.exe"
  IfErrors notfound
  ; The menu text first, then the command; both create their keys as needed.
  ; Path and %1 are quoted each, so either may hold spaces.
  WriteRegStr HKCR "regfile\shell\Kalvoren" "" "&Convert to nsis script"
  WriteRegStr HKCR "regfile\shell\Kalvoren\command" "" '"$R1" "%1" -O'
  Goto done
notfound:
  MessageBox MB_OK|MB_ICONINFORMATION "Can't find kalvoren.exe file. Aborting, sorry."
done:
SectionEnd
