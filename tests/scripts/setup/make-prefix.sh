#!/bin/sh
# Makes the pristine 32-bit Wine prefix that every setup scenario copies:
# make-prefix.sh PATH. It is made once and kept; a lock keeps parallel runs
# from making it twice, and a mark written last tells a finished prefix from
# one whose making was cut short.
set -eu
. "$(dirname "$0")/wine-env.sh"
prefix=$1
mark=$prefix/.kalvoren-pristine
[ -f "$mark" ] && exit 0
mkdir -p "$(dirname "$prefix")"
(
  flock 9
  if [ ! -f "$mark" ]; then
    rm -rf "$prefix"
    use_prefix "$prefix"
    unset DISPLAY
    wineboot -i >/dev/null 2>&1 || true
    # Without a window manager, a managed window costs seconds each time it
    # closes; the boxes need none.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null
    wineserver -w
    [ -f "$prefix/system.reg" ] || { echo "wineboot made no prefix" >&2; exit 1; }
    touch "$mark"
  fi
) 9>"$prefix.lock"
