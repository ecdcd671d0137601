#!/bin/sh
# Runs a Windows program under Wine in a 32-bit prefix that lives in the build
# tree (KALVOREN_WINEPREFIX, else ./wineprefix of the current directory), so a
# test run never touches the user's own prefix. The prefix is made once; a lock
# keeps parallel tests from making it twice.
set -eu
prefix=${KALVOREN_WINEPREFIX:-$(pwd)/wineprefix}
WINEPREFIX=$prefix
WINEARCH=win32
WINEDEBUG=${WINEDEBUG:--all}
WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEPREFIX WINEARCH WINEDEBUG WINEDLLOVERRIDES
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then
      wineboot -i >/dev/null 2>&1 || true
      wineserver -w || true
    fi
  ) 9>"$prefix.lock"
fi
# The first program of a Wine session also starts Wine's own background
# processes, which inherit its standard streams and hold them open until the
# session ends, seconds after the program itself; a caller that reads the
# program's output to its end (CTest does) would wait for them. So when no
# server runs for the prefix yet, the session is started here, detached from
# the caller's streams, and the program joins it.
if wineserver </dev/null >/dev/null 2>&1; then
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
fi
exec wine "$@"
