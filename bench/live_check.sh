#!/bin/sh
# Times the live-registry walk: kalvoren.exe under Wine against the registry
# editor's own export of the same key, in a Wine prefix made by wineboot, and
# the native program reading the same prefix's registry files.
#
#   bench/live_check.sh [--runs N] [--key ROOT\PATH] [--kalvoren PATH.exe] [--requests]
#
# Defaults: 7 runs, HKLM\Software, build/win32/kalvoren.exe. Each run times
# kalvoren.exe and `regedit /e` one after the other (the order alternating
# from run to run) and the native program after them. It prints the medians,
# the median of the runs' kalvoren/regedit ratios, native/regedit, and the
# script's lines and bytes from both programs (the native program reads the
# registry files as last saved, which can lag behind the running registry).
# The exit status is 1 when kalvoren.exe takes longer than regedit, or the
# native program a tenth of regedit or more. --requests also counts, once,
# the registry requests each program sends the Wine server (its
# WINEDEBUG=+server trace): a figure that, unlike the times, does not vary
# with the machine's load.
set -eu
cd "$(dirname "$0")/.."
runs=7
key='HKLM\Software'
exe=build/win32/kalvoren.exe
requests=no
while [ $# -gt 0 ]; do
  case $1 in
    --requests) requests=yes; shift ;;
    --runs) runs=$2; shift 2 ;;
    --key) key=$2; shift 2 ;;
    --kalvoren) exe=$2; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done

if [ ! -f build/native/CMakeCache.txt ]; then cmake --preset native >/dev/null; fi
cmake --build --preset native --target kalvoren >/dev/null
if [ "$exe" = build/win32/kalvoren.exe ]; then
  if [ ! -f build/win32/CMakeCache.txt ]; then cmake --preset win32 >/dev/null; fi
  cmake --build --preset win32 --target kalvoren >/dev/null
fi

work=$(pwd)/build/win32/bench/live
mkdir -p "$work"
# A prefix of the bench's own, made by wineboot on first use and kept.
KALVOREN_WINEPREFIX=${KALVOREN_WINEPREFIX:-$work/prefix}
export KALVOREN_WINEPREFIX
trap 'rm -f "$work"/out.nsh "$work"/out.reg "$work"/native.nsh "$work"/times "$work"/trace' EXIT

# The registry editor names the root in full.
case $key in
  HKLM\\*) full_key="HKEY_LOCAL_MACHINE\\${key#HKLM\\}" ;;
  HKCU\\*) full_key="HKEY_CURRENT_USER\\${key#HKCU\\}" ;;
  HKCR\\*) full_key="HKEY_CLASSES_ROOT\\${key#HKCR\\}" ;;
  HKU\\*) full_key="HKEY_USERS\\${key#HKU\\}" ;;
  *) full_key=$key ;;
esac

# Wine maps the root of the file system to drive Z:.
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }
now() { date +%s%N; }
run_kalvoren() {
  rm -f "$work/out.nsh"
  cmake/wine-run.sh "$exe" "$key" -r -o "$(windows_path "$work/out.nsh")" 2>/dev/null
}
run_regedit() {
  rm -f "$work/out.reg"
  cmake/wine-run.sh regedit /e "$(windows_path "$work/out.reg")" "$full_key" 2>/dev/null
}
run_native() {
  rm -f "$work/native.nsh"
  WINEPREFIX=$KALVOREN_WINEPREFIX build/native/kalvoren "$key" -r -o "$work/native.nsh" 2>/dev/null
}
timed() {
  start=$(now)
  "$@"
  echo $(( $(now) - start ))
}

# Makes the prefix if needed and warms the page cache and the wine server.
run_kalvoren
run_regedit
run_native

: >"$work/times"
i=0
while [ $i -lt "$runs" ]; do
  if [ $((i % 2)) -eq 0 ]; then
    k=$(timed run_kalvoren); r=$(timed run_regedit)
  else
    r=$(timed run_regedit); k=$(timed run_kalvoren)
  fi
  n=$(timed run_native)
  echo "$k $r $n" >>"$work/times"
  i=$((i + 1))
done

lines_exe=$(wc -l <"$work/out.nsh"); bytes_exe=$(wc -c <"$work/out.nsh")
lines_native=$(wc -l <"$work/native.nsh"); bytes_native=$(wc -c <"$work/native.nsh")
same=yes
cmp -s "$work/out.nsh" "$work/native.nsh" || same=no

awk -v runs="$runs" -v key="$key" -v cores="$(nproc)" -v same="$same" \
  -v le="$lines_exe" -v be="$bytes_exe" -v ln="$lines_native" -v bn="$bytes_native" '
  function median(a, n,   i, j, t) {
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { k[NR] = $1 / 1e9; r[NR] = $2 / 1e9; n[NR] = $3 / 1e9; q[NR] = $1 / $2; p[NR] = $3 / $2 }
  END {
    mk = median(k, NR); mr = median(r, NR); mn = median(n, NR); mq = median(q, NR); mp = median(p, NR)
    printf "%s, %d runs, %d cores\n", key, runs, cores
    printf "kalvoren.exe -r      %.3f s (median)\n", mk
    printf "regedit /e           %.3f s (median)\n", mr
    printf "native kalvoren -r   %.3f s (median)\n", mn
    printf "kalvoren.exe/regedit %.2f (median of the runs'"'"' ratios; target at most 1.0)\n", mq
    printf "native/regedit       %.3f (target under 0.1)\n", mp
    printf "script: %d lines, %d bytes under Wine; %d lines, %d bytes native; identical: %s\n", le, be, ln, bn, same
    exit (mq > 1.0 || mp >= 0.1) ? 1 : 0
  }' "$work/times" || status=$?

# The registry requests of one run each, by kind, from the server's trace:
# the request lines are "<thread>: <request>( <arguments> )".
if [ "$requests" = yes ]; then
  # count_requests COMMAND...: the command's requests, from its trace on
  # standard error. The server traces only when a traced client starts it,
  # so the running one is waited out first, and the program is started by
  # wine itself (the test runner would start the session detached).
  count_requests() {
    WINEPREFIX=$KALVOREN_WINEPREFIX wineserver -w || true
    WINEPREFIX=$KALVOREN_WINEPREFIX WINEARCH=win32 WINEDEBUG=+server \
      WINEDLLOVERRIDES=mscoree,mshtml= wine "$@" 2>"$work/trace" >/dev/null || true
    # The walk is the work of one thread, the one with the most registry
    # requests by far; the session's background processes, which start with
    # the program, send a thousand or two each and are not counted.
    grep -aoE '^[0-9a-f]+: (open_key|enum_key|enum_key_value|get_key_value|close_handle)\( ' \
      "$work/trace" | awk '{ sub(/\($/, "", $2); n[$1, $2]++; total[$1]++ }
        END { for (t in total) if (total[t] > most) { most = total[t]; w = t }
              printf "%6d requests: %d open_key, %d enum_key, %d enum_key_value, %d get_key_value, %d close_handle\n",
                     most, n[w, "open_key"], n[w, "enum_key"], n[w, "enum_key_value"], n[w, "get_key_value"],
                     n[w, "close_handle"] }'
  }
  rm -f "$work/out.nsh" "$work/out.reg"
  echo "kalvoren.exe -r $(count_requests "$exe" "$key" -r -o "$(windows_path "$work/out.nsh")")"
  echo "regedit /e      $(count_requests regedit /e "$(windows_path "$work/out.reg")" "$full_key")"
fi
exit ${status:-0}
