#!/bin/sh
# Converts a sample of COUNT REG files from CORPUS with PROGRAM and has
# makensis compile each script inside a minimal silent installer. Two kinds
# of line are left out first, each counted: a root that makensis does not
# know (the tool writes the REG file's root as it stands, and makensis judges
# it), and binary, multi-string and typeless data over 3072 bytes, which
# makensis refuses; a script with a line the tool warned it could not break
# is passed over, counted, and so is a file refused as no REG file. The
# script is handed to makensis as UTF-8 read byte for byte as ISO-8859-1: makensis on Linux refuses the five bytes Windows-1252 leaves unassigned, while on
# Windows they are characters like any other; no byte that NSIS gives a
# meaning to lies in that range.
# Usage: makensis_sample.sh PROGRAM CORPUS WORKDIR COUNT
set -eu
program=$1 corpus=$2 work=$3 count=$4
rm -rf "$work" && mkdir -p "$work"
cat >"$work/installer.nsi" <<'NSI'
Name "fuzz sample"
OutFile "installer.exe"
SilentInstall silent
RequestExecutionLevel user
Section
!include /CHARSET=UTF8 "script.nsh"
SectionEnd
NSI
checked=0 failed=0 roots=0 long=0 unbreakable=0 refused=0
for file in $(ls "$corpus" | shuf -n "$count" --random-source="$0"); do
  code=0
  "$program" "$corpus/$file" >"$work/raw.nsh" 2>"$work/messages.txt" || code=$?
  # Bytes with neither a registry editor header nor a key are no REG file:
  # refused with exit 9 and nothing written, which leaves nothing to compile.
  if [ "$code" -eq 9 ] && [ ! -s "$work/raw.nsh" ]; then
    refused=$((refused + 1))
    continue
  fi
  if [ "$code" -ne 0 ]; then
    echo "FAIL: kalvoren exited with $code on $corpus/$file"
    failed=$((failed + 1))
    continue
  fi
  # A stretch no line continuation can break is a limit the tool names in a
  # warning; makensis refuses such a script, as the warning says.
  if grep -q "no place to break it" "$work/messages.txt"; then
    unbreakable=$((unbreakable + 1))
    continue
  fi
  awk -v stats="$work/stats" '
    BEGIN { known = " HKCR HKLM HKCU HKU HKCC HKDD HKPD SHCTX HKCR32 HKLM32 HKCU32 HKCR64 HKLM64 HKCU64" \
                    " HKEY_CLASSES_ROOT HKEY_LOCAL_MACHINE HKEY_CURRENT_USER HKEY_USERS" \
                    " HKEY_CURRENT_CONFIG HKEY_DYN_DATA HKEY_PERFORMANCE_DATA SHELL_CONTEXT " }
    # A command continued on the next lines goes, or is left out, whole.
    {
      raw = $0; sub(/\r$/, "", raw)
      if (cont) { cont = (raw ~ /\\$/); if (!skip) print; next }
      cont = (raw ~ /\\$/); skip = 0
    }
    /^(DeleteReg|WriteReg)/ {
      root = ($1 == "WriteRegMultiStr") ? $3 : $2
      if (index(known, " " toupper(root) " ") == 0) { roots++; skip = 1; next }
      if (($1 == "WriteRegBin" || $1 == "WriteRegNone" || $1 == "WriteRegMultiStr") &&
          (length($NF) > 6144 || cont)) { long++; skip = 1; next }
    }
    { print }
    END { print roots + 0, long + 0 > stats }' "$work/raw.nsh" |
    iconv -f ISO-8859-1 -t UTF-8 >"$work/script.nsh"
  read -r r l <"$work/stats"
  roots=$((roots + r)) long=$((long + l))
  if ! (cd "$work" && makensis -V1 -WX installer.nsi >makensis.log 2>&1); then
    echo "FAIL: makensis refused the script of $corpus/$file:"
    cat "$work/makensis.log"
    cp "$work/raw.nsh" "$work/refused-$file.nsh"
    failed=$((failed + 1))
  fi
  checked=$((checked + 1))
done
echo "makensis compiled $((checked - failed)) of $checked sampled scripts" \
     "($roots line(s) with a root makensis does not know and $long over 3072 bytes left out," \
     "$unbreakable script(s) with a line the tool warned it could not break," \
     "$refused file(s) refused as no REG file)"
[ "$failed" -eq 0 ]
