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

printf 'Kalvoren version 0.12 by the Kalvoren contributors\r\nConverts registry informarion into NSIS-script commands\r\n\r\n' >identity.txt
identity_size=$(wc -c <identity.txt)

# No arguments: identity then usage on standard error, nothing on standard output.
"$@" "$program" >out.bin 2>err.bin </dev/null
code=$?
check "no arguments exit 0 (got $code)" test "$code" -eq 0
check "no arguments: empty standard output" test ! -s out.bin
check "no arguments: identity first" sh -c "head -c $identity_size err.bin | cmp -s - identity.txt"
check "no arguments: usage ends without a line break" sh -c 'test "$(tail -c 1 err.bin | od -An -tx1 | tr -d " ")" != 0a'

# --version: the version alone on standard output, nothing on standard error.
"$@" "$program" --version >out.bin 2>err.bin </dev/null
code=$?
check "--version exit 0 (got $code)" test "$code" -eq 0
check "--version: the version line" sh -c 'printf "kalvoren 0.12\n" | cmp -s - out.bin'
check "--version: empty standard error" test ! -s err.bin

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

# Arguments from a file: a byte order mark, CR LF line ends, a name with blanks.
cp streams.reg 'with blanks.reg'
printf '\357\273\277with blanks.reg\r\n-o\r\nfrom args.nsh\r\n' >args.txt
"$@" "$program" @args.txt >out.bin 2>err.bin </dev/null
code=$?
check "argument file exit 0 (got $code)" test "$code" -eq 0
check "argument file: script in the file it names" grep -q "kalvoren begin" 'from args.nsh'
"$@" "$program" @missing.txt >out.bin 2>err.bin </dev/null
code=$?
check "missing argument file exit 1 (got $code)" test "$code" -eq 1
check "missing argument file: message" grep -q "Can't read argument file missing.txt" err.bin

# Typed arguments are UTF-8 text, read into the run's text: a -map path
# typed with "é" matches the code page's byte of an ANSI REG file, and a
# -map text with "é" lands in the code-page script as that byte. Under Wine
# the wide command line holds what a UTF-8 locale typed.
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Streams]\r\n"p"="C:\\\\Caf\351\\\\x"\r\n"q"="C:\\\\App\\\\y"\r\n' >cafe.reg
LC_ALL=C.UTF-8 "$@" "$program" cafe.reg -s -map 'C:\Café=$INSTDIR' -map 'C:\App=C:\Café' -o cafe.nsh >out.bin 2>err.bin </dev/null
code=$?
check "typed text exit 0 (got $code)" test "$code" -eq 0
check "typed text: the path matched" env LC_ALL=C grep -qF '"p" "$INSTDIR\x"' cafe.nsh
check "typed text: the code page's byte" env LC_ALL=C grep -qF "$(printf '"q" "C:\\Caf\351\\y"')" cafe.nsh
if [ $# -eq 0 ]; then
  # Bytes that are no UTF-8 are refused, naming the argument; nothing is written.
  "$program" streams.reg -o "$(printf 'bad\377.nsh')" >out.bin 2>err.bin </dev/null
  code=$?
  check "argument no UTF-8 exit 3 (got $code)" test "$code" -eq 3
  check "argument no UTF-8: message" grep -q 'Argument 3 is no UTF-8 text: "bad\\xFF.nsh"' err.bin
  check "argument no UTF-8: no script" sh -c '! ls bad* >/dev/null 2>&1'
  # An endless file is read only to its first NUL byte, in little memory.
  (ulimit -v 200000; exec "$program" @/dev/zero) >out.bin 2>err.bin </dev/null
  code=$?
  check "@/dev/zero exit 1 (got $code)" test "$code" -eq 1
  check "@/dev/zero: message" grep -q "Argument file /dev/zero holds a NUL byte" err.bin
fi

# The arguments swapped by mistake: the script as the source is no REG file.
# It is refused with exit 9, and the REG file it would have replaced keeps
# its bytes; nothing reaches standard output.
"$@" "$program" streams.reg -o streams.nsh >out.bin 2>err.bin </dev/null
cp streams.reg streams-before.reg
"$@" "$program" streams.nsh -o streams.reg >out.bin 2>err.bin </dev/null
code=$?
check "swapped arguments exit 9 (got $code)" test "$code" -eq 9
check "swapped arguments: the REG file kept" cmp -s streams.reg streams-before.reg
check "swapped arguments: empty standard output" test ! -s out.bin
check "swapped arguments: message" grep -q "is no REG file" err.bin
: >empty.reg
"$@" "$program" empty.reg -utf8 >out.bin 2>err.bin </dev/null
code=$?
check "empty source exit 9 (got $code)" test "$code" -eq 9
check "empty source: nothing on standard output, not even a byte order mark" test ! -s out.bin

# A full disk on standard output: reported at the end with exit 6.
if [ -w /dev/full ] && [ $# -eq 0 ]; then
  "$program" streams.reg >/dev/full 2>err.bin </dev/null
  code=$?
  check "full disk exit 6 (got $code)" test "$code" -eq 6
  check "full disk message" grep -q "Can't write output" err.bin
  # Either output on a full disk: neither file is replaced.
  printf 'old script\r\n' >keep.nsh && cp keep.nsh keep-before.nsh
  printf 'old uninstall\r\n' >keep-un.nsh && cp keep-un.nsh keep-un-before.nsh
  "$program" streams.reg -o keep.nsh -un /dev/full >out.bin 2>err.bin </dev/null
  code=$?
  check "full uninstall disk exit 6 (got $code)" test "$code" -eq 6
  check "full uninstall disk: script kept" cmp -s keep.nsh keep-before.nsh
  check "full uninstall disk: message names it" grep -q "Can't write uninstall file \"/dev/full\"" err.bin
  "$program" streams.reg -o /dev/full -un keep-un.nsh >out.bin 2>err.bin </dev/null
  code=$?
  check "full script disk exit 6 (got $code)" test "$code" -eq 6
  check "full script disk: uninstall file kept" cmp -s keep-un.nsh keep-un-before.nsh
  check "full script disk: message names it" grep -q "Can't write output \"/dev/full\"" err.bin
  check "full disks: no temporary file" sh -c '! ls keep*.tmp* >/dev/null 2>&1'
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

# BEFORE of -diff as a pipe: read once without -un; with -un, which reads it
# again, refused unopened, and a FIFO without a writer never waited for.
if [ $# -eq 0 ]; then
  printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Streams]\r\n"a"="old"\r\n' >before.reg
  "$program" streams.reg -diff /dev/stdin >out.bin 2>err.bin <before.reg
  code=$?
  check "BEFORE from a redirection exit 0 (got $code)" test "$code" -eq 0
  check "BEFORE from a redirection: the change" grep -q '"a" "b"' out.bin
  cat before.reg | "$program" streams.reg -diff /dev/stdin >out.bin 2>err.bin
  code=$?
  # Read first for the keys it holds under two roots, then for the index.
  check "BEFORE from a pipe exit 9 (got $code)" test "$code" -eq 9
  check "BEFORE from a pipe: named" grep -q "is no regular file" err.bin
  cat before.reg | "$program" streams.reg -diff /dev/stdin -o piped.nsh -un undo.nsh >out.bin 2>err.bin
  code=$?
  check "BEFORE from a pipe with -un exit 9 (got $code)" test "$code" -eq 9
  check "BEFORE from a pipe with -un: named" grep -q "is no regular file" err.bin
  check "BEFORE from a pipe with -un: nothing written" test ! -e piped.nsh -a ! -e undo.nsh
  if mkfifo before.fifo 2>/dev/null; then
    timeout 20 "$program" streams.reg -diff before.fifo -o piped.nsh -un undo.nsh >out.bin 2>err.bin
    code=$?
    check "BEFORE as a FIFO with -un exit 9 without waiting (got $code)" test "$code" -eq 9
    check "BEFORE as a FIFO with -un: nothing written" test ! -e piped.nsh -a ! -e undo.nsh
  fi
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "program streams: all checks passed"
