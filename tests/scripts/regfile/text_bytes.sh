#!/bin/sh
# makensis reads every byte of what the program writes: a REG file holding
# the code page's undefined bytes in a key, a name, a value and a skipped
# line, and named with U+0081 (which the code page holds as such a byte),
# converted with -w (so that warnings naming them are copied into the
# scripts) and an unknown argument that is U+0081 too; in the code page and
# with -utf8, in a Unicode and an ANSI installer. Any "Bad text encoding" or
# other refusal fails.
# Usage: text_bytes.sh PROGRAM MAKENSIS WORKDIR
set -u
program=$1
makensis=$2
work=$3
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failures=0

# makensis 3.08 on Linux crashes in a folder that holds a file whose name is
# no UTF-8 (as a name in the code page can be), so the source has a folder
# of its own.
mkdir source || exit 1
source=source/$(printf 'bad\302\201.reg')
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Bytes\220]\r\n"n\201"="a\201b\215c\217d\220e\235f"\r\n"$\201"=hex(2):41,81,00\r\nstray\235 line\r\n' >"$source"

for mode in ansi utf8; do
  if [ $mode = utf8 ]; then options=-utf8 include='!include'; else options= include='!include /CHARSET=CP1252'; fi
  # shellcheck disable=SC2086
  (cd source && "$program" "${source#source/}" -w $options -o ../$mode.nsh -un ../$mode-un.nsh \
    "$(printf '\302\201')" 2>/dev/null)
  code=$?
  if [ $code -ne 0 ]; then
    echo "FAIL: $mode: the conversion ended with $code"
    failures=$((failures + 1))
    continue
  fi
  if ! grep -q '!warning' $mode.nsh; then
    echo "FAIL: $mode: no warning copied into the script"
    failures=$((failures + 1))
  fi
  for unicode in true false; do
    [ $mode = utf8 ] && [ $unicode = false ] && continue  # -utf8 is for Unicode installers
    printf 'Unicode %s\nSilentInstall silent\nRequestExecutionLevel user\nOutFile "%s"\nSection\n%s "%s"\nWriteUninstaller "$EXEDIR\\u.exe"\nSectionEnd\nSection "Uninstall"\n%s "%s"\nSectionEnd\n' \
      $unicode "$work/$mode-$unicode.exe" "$include" "$work/$mode.nsh" "$include" \
      "$work/$mode-un.nsh" >$mode-$unicode.nsi
    if ! "$makensis" -V2 $mode-$unicode.nsi >$mode-$unicode.log 2>&1; then
      echo "FAIL: $mode, Unicode $unicode: makensis refused the script:"
      cat $mode-$unicode.log
      failures=$((failures + 1))
    fi
  done
done
[ $failures -eq 0 ] && echo "all scripts compiled"
exit $failures
