#!/bin/sh
# Interrupts in the middle of a conversion. The source is a large REG file
# whose later keys each give a warning, and standard error is a pipe that
# this script holds open without reading: once it is full the program waits
# in the middle of the file, both outputs under their temporary names, the
# script's first part written to its file, when the signal comes. Each
# signal must end the run with the signal's own status, remove both
# temporary files and leave the old output files as they were. Natively every
# handled signal is sent, and a file size limit (SIGXFSZ) is met by writing
# the script; under Wine SIGINT, which Wine hands to the program as Ctrl+C.
# Usage: interrupts.sh PROGRAM WORKDIR [RUNNER...]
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

# Keys whose script outgrows the program's output buffer, then keys with a
# root that is none, each of which gives a warning: more than a pipe holds.
awk 'BEGIN {
  printf "REGEDIT4\r\n\r\n"
  for (i = 0; i < 2000; i++)
    printf "[HKEY_CURRENT_USER\\Software\\Interrupted\\Key%d]\r\n\"Value\"=\"%0100d\"\r\n\r\n", i, i
  for (i = 0; i < 4000; i++) printf "[NO-ROOT\\Key%d]\r\n\"v\"=\"1\"\r\n\r\n", i
}' >source.reg
printf 'old script\r\n' >old.nsh
printf 'old uninstall\r\n' >old-un.nsh

leftovers() {
  ls | grep -v -e '^old' -e '^out.nsh$' -e '^un.nsh$' -e '^source.reg$' -e '^messages$'
}

# interrupted SIGNAL STATUS [RUNNER...]: the run's exit status must be
# STATUS.
interrupted() {
  signal=$1 status=$2
  shift 2
  cp old.nsh out.nsh && cp old-un.nsh un.nsh
  rm -f messages && mkfifo messages || return 1
  # A background job of a shell without job control starts with SIGINT and
  # SIGQUIT ignored, which the program then keeps; env gives them back their
  # default action.
  env --default-signal=INT,QUIT "$@" "$program" source.reg -o out.nsh -un un.nsh \
    </dev/null >/dev/null 2>messages &
  pid=$!
  exec 4<messages
  # The script's first buffer has reached its temporary file.
  tries=0
  while [ "$tries" -lt 600 ] && ! [ -s "$(ls out.nsh.tmp* 2>/dev/null | head -n 1)" ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
  check "$signal: the temporary file came" test "$tries" -lt 600
  kill -s "$signal" "$pid"
  # Reading on lets a program that did not end finish; its status tells.
  cat <&4 >/dev/null
  wait "$pid"
  code=$?
  exec 4<&-
  check "$signal: exit status $code, expected $status" test "$code" -eq "$status"
  check "$signal: old script kept" cmp -s out.nsh old.nsh
  check "$signal: old uninstall file kept" cmp -s un.nsh old-un.nsh
  check "$signal: no temporary file left ($(leftovers | tr '\n' ' '))" test -z "$(leftovers)"
}

if [ $# -eq 0 ]; then
  for signal in INT TERM HUP QUIT PIPE; do
    case $signal in
      INT) number=2 ;; TERM) number=15 ;; HUP) number=1 ;; QUIT) number=3 ;; PIPE) number=13 ;;
    esac
    interrupted "$signal" $((128 + number))
  done

  # A file size limit: the write that passes it raises SIGXFSZ.
  cp old.nsh out.nsh && cp old-un.nsh un.nsh
  rm -f messages
  sh -c 'ulimit -f 64; exec "$0" source.reg -o out.nsh -un un.nsh' "$program" \
    </dev/null >/dev/null 2>/dev/null
  code=$?
  check "XFSZ: exit status $code, expected 153" test "$code" -eq 153
  check "XFSZ: old script kept" cmp -s out.nsh old.nsh
  check "XFSZ: old uninstall file kept" cmp -s un.nsh old-un.nsh
  check "XFSZ: no temporary file left ($(leftovers | tr '\n' ' '))" test -z "$(leftovers)"
else
  # Ctrl+C ends a Windows program with STATUS_CONTROL_C_EXIT, whose low byte
  # Wine gives as the exit status.
  interrupted INT 58 "$@"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "interrupts: all checks passed"
