#!/bin/sh
# -capture on the real platform: the command is started and waited for, its
# exit code named, a command that cannot start writes no output, and the
# snapshots' folder in TMPDIR is gone after every run, one ended by a signal
# while the command runs included. The registry is a small Wine prefix of
# two files; the commands are shell commands that change nothing in it, so
# the script holds no command.
# Usage: capture_command.sh PROGRAM WORKDIR
set -u
program=$(realpath "$1")
work=$2
rm -rf "$work" && mkdir -p "$work/tmp" "$work/prefix" && cd "$work" || exit 1
failures=0

check() {  # check WHAT CONDITION...
  what=$1
  shift
  if ! "$@"; then
    echo "FAIL: $what"
    failures=$((failures + 1))
  fi
}

printf 'WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n[Software\\\\Vendor] 1\n"a"="b"\n' \
  >prefix/system.reg
printf 'WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n[Software\\\\Vendor] 1\n"u"="v"\n' \
  >prefix/user.reg
export WINEPREFIX="$work/prefix" TMPDIR="$work/tmp"
no_snapshots() { ! ls tmp | grep -q '^kalvoren-'; }

"$program" -capture -o ended.nsh -- sh -c 'ls "$TMPDIR"/kalvoren-*/before.reg >seen; exit 3' \
  2>messages
code=$?
check "a command's exit code is no failure of the capture (exit $code)" test "$code" -eq 0
check "the first snapshot is there while the command runs" test -s seen
check "the exit code is named" grep -q "ended with exit code 3" messages
check "the script is written" grep -q "kalvoren end" ended.nsh
check "no snapshot is left after a run" no_snapshots

printf 'old script\r\n' >old.nsh
cp old.nsh kept.nsh
"$program" -capture -o kept.nsh -- ./no-such-setup 2>messages
code=$?
check "a command that cannot start ends with exit 2 (exit $code)" test "$code" -eq 2
check "its reason is named" grep -q "Can't start the command ./no-such-setup: No such file" messages
check "the output is left as it was" cmp -s kept.nsh old.nsh
check "no snapshot is left after a command that cannot start" no_snapshots

"$program" -capture -o kept.nsh -- sh -c 'echo $$ >started.tmp; mv started.tmp started; exec sleep 30' \
  2>interrupted.err &
pid=$!
tries=0
while [ "$tries" -lt 300 ] && ! [ -e started ]; do
  sleep 0.1
  tries=$((tries + 1))
done
check "the command started ($(cat interrupted.err))" test -e started
kill -s TERM "$pid"
wait "$pid"
code=$?
# The command, left running by the interrupted capture, ends too.
kill "$(cat started)" 2>/dev/null
check "a capture ended by SIGTERM ends with its status (exit $code)" test "$code" -eq 143
check "the output is left as it was after SIGTERM" cmp -s kept.nsh old.nsh
check "no snapshot is left after SIGTERM ($(ls tmp | tr '\n' ' '))" no_snapshots

if [ "$failures" -ne 0 ]; then
  echo "$failures failures; work files kept in $work"
  exit 1
fi
echo "capture command checks passed"
