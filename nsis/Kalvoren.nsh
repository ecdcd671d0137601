; Kalvoren.nsh: registry data converted by Kalvoren while the installer is
; built, so that the REG file (or the registry key) stays the source of the
; installer's registry commands.
;
;   !include Kalvoren.nsh
;   Section "Install"
;     !insertmacro KalvorenImport "data\app.reg" ""
;     !insertmacro KalvorenImport "HKCU\Software\My App" "-r"
;   SectionEnd
;   Section "Uninstall"
;     !insertmacro KalvorenImport "data\app.reg" ""
;   SectionEnd
;
; KalvorenImport SOURCE OPTIONS
;   SOURCE   a REG file, a relative path taken from the folder of the script
;            that inserts the macro; or a registry key (on Linux read from
;            the Wine prefix of WINEPREFIX, else ~/.wine). Defines in it are
;            expanded, as everywhere in NSIS.
;   OPTIONS  Kalvoren's options, separated by blanks, for example "-r -s -64";
;            "" for none. With "-backup NAME" (a NAME without blanks) the
;            install keeps what it changes and the uninstall puts it back:
;            give the same OPTIONS in both sections.
; Quotes ($\" for a double quote) reach the program as they stand; a
; backtick or a line break ($\n, $\r) in SOURCE, OPTIONS, the program's path
; or the inserting script's folder stops the build with an error that says
; so, since no argument could carry it intact.
; Inside an install section or function it inserts the commands that write
; the data; inside an uninstall section or function (un., __UNINSTALL__
; defined) the commands that take the same data out again. Each insertion
; runs the program once: every build converts the source as it is then.
;
; What it does for each insertion: it writes SOURCE, its own options (-w,
; -utf8 when the installer is Unicode, the output files) and OPTIONS into an
; argument file, one per line, and runs the program with @file, so that no
; shell and no makensis rule changes a path or a key (makensis on Linux
; turns every backslash of a !system command into a slash). The script the
; program writes is included; each warning of the conversion is in it as a
; !warning line, which makensis shows and counts, and one more warning after
; it names the source: the one makensis -WX stops on, once the temporary
; files are gone. When the conversion fails, the program's messages are
; shown and the build stops with an error that names the source and how the
; program ended (its exit code, or on Linux the signal that ended it). The
; temporary files are removed either way. On Linux nothing is left when
; makensis stops inside the converted script (a line it refuses, Ctrl+C):
; the script removes itself once makensis has it open. makensis on Windows
; cannot remove a file it reads, so there that script is left.
;
; The program: the path in !define KALVOREN "path" when there is one; else
; kalvoren (kalvoren.exe on Windows) beside this header; else the one of the
; installation this header belongs to (<prefix>/bin/kalvoren for
; <prefix>/share/nsis/Include, the folder above Include on Windows); else
; kalvoren on the PATH. Its version must be this header's (checked once).
;
; !define KALVOREN_VERBOSE 4 shows the header's own steps in makensis's
; output (the temporary files, the command); they are hidden by default.
;
; Needs NSIS 3. The Windows side (NSIS_WIN32_MAKENSIS: makensis on Windows,
; which runs !system commands with %COMSPEC% /C) is tested with makensis.exe
; 3.08 under Wine; the tests that every build runs use makensis on Linux.

!ifndef KALVOREN_NSH_INCLUDED
!define KALVOREN_NSH_INCLUDED

!define KALVOREN_HEADER_VERSION "0.12"

!ifndef KALVOREN_VERBOSE
  !define KALVOREN_VERBOSE 3
!endif

; Taken when the header is included: inside the macro, __FILEDIR__ names the
; folder of the script that inserts it.
!define _KALVOREN_HEADER_DIR "${__FILEDIR__}"

; Refuses a text that would not reach the program as it stands: a backtick,
; which would end the header's quotes early, or a line break (from $\n or
; $\r), which would make it two lines of the argument file and so two
; arguments. NAME is the define that holds the text, WHAT names it in the
; error. The probe for a backtick quotes with double quotes, which a
; backtick does not end; the "x" after the text keeps the closing quote in
; its token whatever the text ends with.
!macro _KalvorenCheckText _KALVOREN_TEXT_NAME _KALVOREN_TEXT_WHAT
  !searchparse /noerrors "${${_KALVOREN_TEXT_NAME}}x" $\` _KALVOREN_AFTER_BACKTICK
  !ifdef _KALVOREN_AFTER_BACKTICK
    !error "Kalvoren.nsh: there is a backtick (`) in ${_KALVOREN_TEXT_WHAT}, which the header cannot pass on: ${${_KALVOREN_TEXT_NAME}}"
  !endif
  !searchparse /noerrors `${${_KALVOREN_TEXT_NAME}}x` $\n _KALVOREN_AFTER_BREAK
  !searchparse /noerrors `${${_KALVOREN_TEXT_NAME}}x` $\r _KALVOREN_AFTER_BREAK
  !ifdef _KALVOREN_AFTER_BREAK
    !error "Kalvoren.nsh: there is a line break in ${_KALVOREN_TEXT_WHAT}, which no argument of the program can hold"
  !endif
!macroend

; The program, found at the first insertion, so that KALVOREN may be defined
; after the !include too.
!macro _KalvorenFindProgram
  !ifndef KALVOREN
    !ifdef NSIS_WIN32_MAKENSIS
      !if /FileExists "${_KALVOREN_HEADER_DIR}\kalvoren.exe"
        !define KALVOREN "${_KALVOREN_HEADER_DIR}\kalvoren.exe"
      !else if /FileExists "${_KALVOREN_HEADER_DIR}\..\kalvoren.exe"
        !define KALVOREN "${_KALVOREN_HEADER_DIR}\..\kalvoren.exe"
      !else
        !define KALVOREN "kalvoren.exe"
      !endif
    !else
      !if /FileExists "${_KALVOREN_HEADER_DIR}/kalvoren"
        !define KALVOREN "${_KALVOREN_HEADER_DIR}/kalvoren"
      !else if /FileExists "${_KALVOREN_HEADER_DIR}/../../../bin/kalvoren"
        !define KALVOREN "${_KALVOREN_HEADER_DIR}/../../../bin/kalvoren"
      !else
        !define KALVOREN "kalvoren"
      !endif
    !endif
  !endif
  ; The program's path goes into the command quoted; a quote of the shell's
  ; kind inside it would end the quotes early.
  !insertmacro _KalvorenCheckText KALVOREN "the program's path (KALVOREN)"
  !ifndef NSIS_WIN32_MAKENSIS
    !searchparse /noerrors "${KALVOREN}" "'" _KALVOREN_QUOTE
    !ifdef _KALVOREN_QUOTE
      !error "Kalvoren.nsh: the program's path holds a single quote, which it cannot pass to the shell: ${KALVOREN}"
    !endif
  !endif
!macroend

; The command line that starts the program with `arguments`. On Linux
; makensis runs it with system(): single quotes keep blanks and every other
; character but the quote itself, and exec makes the program the shell's
; own process, so that the status is the program's (a signal that ends it
; included). On Windows it runs "%COMSPEC% /C command", and cmd.exe strips
; the first and the last quote of a command that begins with a quote:
; "IF 1==1" in front keeps every quote where it is.
!macro _KalvorenCommand _KALVOREN_SYMBOL _KALVOREN_ARGS
  !ifdef NSIS_WIN32_MAKENSIS
    !define ${_KALVOREN_SYMBOL} `IF 1==1 "${KALVOREN}" ${_KALVOREN_ARGS}`
  !else
    !define ${_KALVOREN_SYMBOL} `exec '${KALVOREN}' ${_KALVOREN_ARGS}`
  !endif
!macroend

; How the program ended, from the status of !system in STATUS, as the
; define NAME: "exit code N"; on Linux "signal N" when a signal ended it
; (system() returns the wait status: the exit code is its second byte, the
; signal its low seven bits); on Windows the status in hexadecimal when it
; is a Windows error status, as a crash gives.
!macro _KalvorenEnding _KALVOREN_ENDING_NAME _KALVOREN_ENDING_STATUS
  !ifdef NSIS_WIN32_MAKENSIS
    !if ${_KALVOREN_ENDING_STATUS} < 0
      !define /intfmt _KALVOREN_ENDING_CODE "0x%08X" ${_KALVOREN_ENDING_STATUS}
      !define ${_KALVOREN_ENDING_NAME} "status ${_KALVOREN_ENDING_CODE}"
      !undef _KALVOREN_ENDING_CODE
    !else
      !define ${_KALVOREN_ENDING_NAME} "exit code ${_KALVOREN_ENDING_STATUS}"
    !endif
  !else
    !define /math _KALVOREN_ENDING_SIGNAL ${_KALVOREN_ENDING_STATUS} & 127
    !if ${_KALVOREN_ENDING_STATUS} < 0
      !define ${_KALVOREN_ENDING_NAME} "status ${_KALVOREN_ENDING_STATUS}"
    !else if ${_KALVOREN_ENDING_SIGNAL} <> 0
      !define ${_KALVOREN_ENDING_NAME} "signal ${_KALVOREN_ENDING_SIGNAL}"
    !else
      !define /math ${_KALVOREN_ENDING_NAME} ${_KALVOREN_ENDING_STATUS} >> 8
      !define /redef ${_KALVOREN_ENDING_NAME} "exit code ${${_KALVOREN_ENDING_NAME}}"
    !endif
    !undef _KALVOREN_ENDING_SIGNAL
  !endif
!macroend

; A path quoted for the command line.
!ifdef NSIS_WIN32_MAKENSIS
  !define _KALVOREN_QUOTED `"`
!else
  !define _KALVOREN_QUOTED `'`
!endif

; Once per build: the program runs and has this header's version.
!macro _KalvorenCheckVersion
  !ifndef _KALVOREN_VERSION_CHECKED
    !tempfile _KALVOREN_VERSION_FILE
    !insertmacro _KalvorenCommand _KALVOREN_COMMAND `--version > ${_KALVOREN_QUOTED}${_KALVOREN_VERSION_FILE}${_KALVOREN_QUOTED}`
    !system `${_KALVOREN_COMMAND}` _KALVOREN_STATUS
    !searchparse /noerrors /file "${_KALVOREN_VERSION_FILE}" "kalvoren " _KALVOREN_FOUND_VERSION
    !delfile "${_KALVOREN_VERSION_FILE}"
    !undef _KALVOREN_VERSION_FILE
    !undef _KALVOREN_COMMAND
    !if ${_KALVOREN_STATUS} <> 0
      !insertmacro _KalvorenEnding _KALVOREN_ENDING ${_KALVOREN_STATUS}
      !error "Kalvoren.nsh: the program ${KALVOREN} could not be run (${_KALVOREN_ENDING}); install Kalvoren, or !define KALVOREN $\"path of the program$\" before the first insertion"
    !endif
    !ifndef _KALVOREN_FOUND_VERSION
      !error "Kalvoren.nsh: ${KALVOREN} did not tell its version: it is no Kalvoren ${KALVOREN_HEADER_VERSION}"
    !endif
    !if "${_KALVOREN_FOUND_VERSION}" S!= "${KALVOREN_HEADER_VERSION}"
      !error "Kalvoren.nsh ${KALVOREN_HEADER_VERSION} needs Kalvoren ${KALVOREN_HEADER_VERSION}, and ${KALVOREN} is version ${_KALVOREN_FOUND_VERSION}"
    !endif
    !undef _KALVOREN_STATUS
    !undef _KALVOREN_FOUND_VERSION
    !define _KALVOREN_VERSION_CHECKED
  !endif
!macroend

!macro KalvorenImport SOURCE OPTIONS
  !verbose push
  !verbose ${KALVOREN_VERBOSE}
  !insertmacro _KalvorenFindProgram
  !insertmacro _KalvorenCheckVersion
  !insertmacro _KalvorenCheckText SOURCE "the source given to KalvorenImport"
  !insertmacro _KalvorenCheckText OPTIONS "the options given to KalvorenImport"
  !insertmacro _KalvorenCheckText __FILEDIR__ "the folder of the script that inserts KalvorenImport"

  ; A relative path is taken from the folder of the inserting script. On
  ; Linux __FILEDIR__ is that folder as makensis was given it, which no
  ; longer holds once makensis has changed into the main script's folder:
  ; then the main script is the one inserting, and the folder is the
  ; current one. makensis on Linux reads backslashes in paths as slashes;
  ; so does this header, for a source it finds as a file.
  !ifdef NSIS_WIN32_MAKENSIS
    !if /FileExists `${__FILEDIR__}\${SOURCE}`
      !define _KALVOREN_SOURCE `${__FILEDIR__}\${SOURCE}`
    !else
      !define _KALVOREN_SOURCE `${SOURCE}`
    !endif
  !else
    !if /FileExists `${__FILEDIR__}/${__FILE__}`
      !define _KALVOREN_DIR `${__FILEDIR__}`
    !else
      !define _KALVOREN_DIR `.`
    !endif
    !searchreplace _KALVOREN_SLASHED `${SOURCE}` `\` `/`
    !if /FileExists `${_KALVOREN_DIR}/${_KALVOREN_SLASHED}`
      !define _KALVOREN_SOURCE `${_KALVOREN_DIR}/${_KALVOREN_SLASHED}`
    !else
      !define _KALVOREN_SOURCE `${SOURCE}`
    !endif
    !undef _KALVOREN_DIR
    !undef _KALVOREN_SLASHED
  !endif

  !tempfile _KALVOREN_ARGUMENTS
  !tempfile _KALVOREN_MESSAGES
  !tempfile _KALVOREN_SCRIPT
  ; The uninstall commands come from the same run, in a file of their own.
  !ifdef __UNINSTALL__
    !tempfile _KALVOREN_UNDO
    !define _KALVOREN_INCLUDED `${_KALVOREN_UNDO}`
  !else
    !define _KALVOREN_INCLUDED `${_KALVOREN_SCRIPT}`
  !endif

  ; One argument per line, UTF-8, line ends as written: the program takes
  ; each line as it stands. The header's own options come before OPTIONS,
  ; so that an output given there too is only warned about.
  !appendfile /CHARSET=UTF8 /RawNL "${_KALVOREN_ARGUMENTS}" `${_KALVOREN_SOURCE}$\n-w$\n-o$\n${_KALVOREN_SCRIPT}$\n`
  !ifdef __UNINSTALL__
    !appendfile /CHARSET=UTF8 /RawNL "${_KALVOREN_ARGUMENTS}" `-un$\n${_KALVOREN_UNDO}$\n`
  !else
    ; With -backup the install's run writes an uninstall file as well, which
    ; the program asks for; only the script is read.
    !searchparse /noerrors ` ${OPTIONS} ` ` -backup ` _KALVOREN_BACKUP
    !ifdef _KALVOREN_BACKUP
      !undef _KALVOREN_BACKUP
      !tempfile _KALVOREN_BACKUP_UNDO
      !appendfile /CHARSET=UTF8 /RawNL "${_KALVOREN_ARGUMENTS}" `-un$\n${_KALVOREN_BACKUP_UNDO}$\n`
    !endif
  !endif
  ; A Unicode installer takes the script in UTF-8 and every character with
  ; it; an ANSI one in the code page the program converts to.
  !searchparse /noerrors ` ${OPTIONS} ` ` -utf8 ` _KALVOREN_UTF8
  !ifdef NSIS_UNICODE
    !appendfile /CHARSET=UTF8 /RawNL "${_KALVOREN_ARGUMENTS}" `-utf8$\n`
    !define /ifndef _KALVOREN_UTF8
  !endif
  !searchreplace _KALVOREN_OPTIONS `${OPTIONS}` ` ` `$\n`
  !appendfile /CHARSET=UTF8 /RawNL "${_KALVOREN_ARGUMENTS}" `${_KALVOREN_OPTIONS}$\n`
  !undef _KALVOREN_OPTIONS

  !insertmacro _KalvorenCommand _KALVOREN_COMMAND `${_KALVOREN_QUOTED}@${_KALVOREN_ARGUMENTS}${_KALVOREN_QUOTED} 2> ${_KALVOREN_QUOTED}${_KALVOREN_MESSAGES}${_KALVOREN_QUOTED}`
  !system `${_KALVOREN_COMMAND}` _KALVOREN_STATUS
  !undef _KALVOREN_COMMAND

  ; The program's messages tell whether it warned; after a failure they are
  ; shown, its error among them, for the user to read.
  !if ${_KALVOREN_STATUS} = 0
    !searchparse /noerrors /file "${_KALVOREN_MESSAGES}" "Warning:" _KALVOREN_WARNED
  !else ifdef NSIS_WIN32_MAKENSIS
    !system `IF 1==1 type "${_KALVOREN_MESSAGES}" & echo.`
  !else
    !system `cat '${_KALVOREN_MESSAGES}'; echo`
  !endif
  ; Every file but the one to read goes first: should makensis stop inside
  ; that file (a line it refuses, or Ctrl+C while it reads a large one), no
  ; other is left behind.
  !delfile "${_KALVOREN_ARGUMENTS}"
  !delfile "${_KALVOREN_MESSAGES}"
  !ifdef _KALVOREN_UNDO
    !delfile "${_KALVOREN_SCRIPT}"
  !endif
  !ifdef _KALVOREN_BACKUP_UNDO
    !delfile /nonfatal "${_KALVOREN_BACKUP_UNDO}"
    !undef _KALVOREN_BACKUP_UNDO
  !endif

  ; On Linux the file is read from a copy whose second line removes it:
  ; makensis keeps reading a removed file it has open, so that when it stops
  ; inside the file, nothing is left. makensis on Windows cannot remove a
  ; file it has open; there the file is removed after it was read.
  !ifndef NSIS_WIN32_MAKENSIS
    !if ${_KALVOREN_STATUS} = 0
      !tempfile _KALVOREN_READ
      ; No backslash in the command: makensis would make it a slash.
      !system `{ head -n 1 '${_KALVOREN_INCLUDED}' && echo '!delfile "${_KALVOREN_READ}"' && tail -n +2 '${_KALVOREN_INCLUDED}'; } > '${_KALVOREN_READ}'` _KALVOREN_COPIED
      !if ${_KALVOREN_COPIED} <> 0
        !delfile "${_KALVOREN_READ}"
        !delfile "${_KALVOREN_INCLUDED}"
        !error `Kalvoren.nsh: the converted script of "${SOURCE}" could not be copied for reading (status ${_KALVOREN_COPIED})`
      !endif
      !undef _KALVOREN_COPIED
    !endif
    !delfile "${_KALVOREN_INCLUDED}"
    !ifdef _KALVOREN_READ
      !undef _KALVOREN_INCLUDED
      !define _KALVOREN_INCLUDED "${_KALVOREN_READ}"
      !undef _KALVOREN_READ
    !endif
  !endif

  !if ${_KALVOREN_STATUS} = 0
    ; The script's !warning lines (code 9999) stay warnings while it is read,
    ; also under makensis -WX, which would otherwise stop the build inside
    ; the script and leave it behind; the warning after the clean-up below
    ; is the one -WX stops on.
    !pragma warning push
    !pragma warning warning 9999
    !ifdef _KALVOREN_UTF8
      ; The script begins with a byte order mark.
      !include "${_KALVOREN_INCLUDED}"
    !else ifdef NSIS_WIN32_MAKENSIS
      !include /CHARSET=ACP "${_KALVOREN_INCLUDED}"
    !else
      ; The program's code page on Linux.
      !include /CHARSET=CP1252 "${_KALVOREN_INCLUDED}"
    !endif
    !pragma warning pop
  !endif
  !ifdef NSIS_WIN32_MAKENSIS
    !delfile "${_KALVOREN_INCLUDED}"
  !endif
  !undef /noerrors _KALVOREN_UNDO
  !undef _KALVOREN_ARGUMENTS
  !undef _KALVOREN_MESSAGES
  !undef _KALVOREN_SCRIPT
  !undef _KALVOREN_INCLUDED
  !undef /noerrors _KALVOREN_UTF8

  !if ${_KALVOREN_STATUS} <> 0
    !insertmacro _KalvorenEnding _KALVOREN_ENDING ${_KALVOREN_STATUS}
    !error `Kalvoren could not convert "${SOURCE}" (${_KALVOREN_ENDING}); its messages are above`
  !endif
  !ifdef _KALVOREN_WARNED
    !undef _KALVOREN_WARNED
    !warning `Kalvoren: the conversion of "${SOURCE}" gave the warnings above`
  !endif
  !undef _KALVOREN_STATUS
  !undef _KALVOREN_SOURCE
  !verbose pop
!macroend

!endif ; KALVOREN_NSH_INCLUDED
