#!/bin/sh
# Runs the built program the way a user does and checks what reaches each
# stream: the identity text always first on standard error, nothing but the
# script on standard output, and the exit codes of the command line.
# Usage: program_streams.sh PROGRAM WORKDIR [RUNNER...]
set -u
program=$1
work=$2
shift 2
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failures=0


check() {  # check WHAT CONDITION...
  what=$1
  shift
  if ! "$@"; then
    echo "FAIL: $what"
    failures=$((failures + 1))
  fi
}

printf 'Kalvoren version 0.11 by the Kalvoren contributors\r\nConverts registry informarion into NSIS-script commands\r\n\r\n' >identity.txt
identity_size=$(wc -c <identity.txt)

# No arguments: identity then usage on standard error, nothing on standard output.
"$@" "$program" >out.bin 2>err.bin </dev/null
code=$?
check "no arguments exit 0 (got $code)" test "$code" -eq 0
check "no arguments: empty standard output" test ! -s out.bin
check "no arguments: identity first" sh -c "head -c $identity_size err.bin | cmp -s - identity.txt"
check "no arguments: usage ends without a line break" sh -c 'test "$(tail -c 1 err.bin | od -An -tx1 | tr -d " ")" != 0a'

# A key path with an unknown root: exit 2, nothing on standard output.
"$@" "$program" 'hklm\Software' >out.bin 2>err.bin </dev/null
code=$?
check "lower-case root exit 2 (got $code)" test "$code" -eq 2
check "lower-case root: empty standard output" test ! -s out.bin
check "lower-case root: message" grep -q "Can't find input file or registry key" err.bin
check "lower-case root: identity first" sh -c "head -c $identity_size err.bin | cmp -s - identity.txt"

# A REG file: the script on standard output begins with the banner.
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Streams]\r\n"a"="b"\r\n' >streams.reg
"$@" "$program" streams.reg >out.bin 2>err.bin </dev/null
code=$?
check "REG file exit 0 (got $code)" test "$code" -eq 0
check "REG file: banner on standard output" grep -q "kalvoren begin" out.bin
check "REG file: no banner on standard error" sh -c '! grep -q "kalvoren begin" err.bin'

# A full disk on standard output: reported at the end with exit 6.
if [ -w /dev/full ] && [ $# -eq 0 ]; then
  "$program" streams.reg >/dev/full 2>err.bin </dev/null
  code=$?
  check "full disk exit 6 (got $code)" test "$code" -eq 6
  check "full disk message" grep -q "Can't write output" err.bin
fi

# A run that fails before its script leaves yesterday's output as it was,
# and no temporary file beside it; a run that converts replaces it.
mkdir out && printf 'old script\r\n' >out/app.nsh && cp out/app.nsh old.nsh
"$@" "$program" 'HKCU\Software\KalvorenMissing' -o out/app.nsh >out.bin 2>err.bin </dev/null
code=$?
check "failed key exit 2 (got $code)" test "$code" -eq 2
check "failed key: old output kept" cmp -s out/app.nsh old.nsh
check "failed key: no temporary file" test "$(ls out)" = app.nsh
if [ $# -eq 0 ]; then  # no Wine prefix is set up for the POSIX build
  check "failed key: the missing prefix is named" grep -q "No Wine prefix found at .*; set WINEPREFIX" err.bin
fi
"$@" "$program" streams.reg -o out/app.nsh >out.bin 2>err.bin </dev/null
code=$?
check "replaced output exit 0 (got $code)" test "$code" -eq 0
check "replaced output: new script" grep -q "kalvoren begin" out/app.nsh
check "replaced output: no temporary file" test "$(ls out)" = app.nsh

# A pipe is written in place, read while the script comes.
if [ $# -eq 0 ] && mkfifo pipe 2>/dev/null; then
  cat pipe >piped.bin &
  reader=$!
  "$program" streams.reg -o pipe >out.bin 2>err.bin </dev/null
  code=$?
  wait "$reader"
  check "pipe exit 0 (got $code)" test "$code" -eq 0
  check "pipe: script arrived" grep -q "kalvoren begin" piped.bin
  check "pipe: still a pipe" test -p pipe
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "program streams: all checks passed"
