#!/bin/sh
# Converts a large UTF-16 export with the 32-bit Windows build under Wine, to
# show that a run stays within the 2 GB address space of a 32-bit process.
#
#   bench/win32_check.sh [MEGABYTES]     (default 1000, 1 MB = 10^6 bytes)
#
# Prints the exit status, the wall-clock time, the peak resident memory of
# the Wine process and whether the script ends with the end banner. The
# input and the script are deleted afterwards.
set -eu
cd "$(dirname "$0")/.."
megabytes=${1:-1000}

if [ ! -f build/native/CMakeCache.txt ]; then cmake --preset native >/dev/null; fi
cmake --build --preset native --target generate-reg-export >/dev/null
if [ ! -f build/win32/CMakeCache.txt ]; then cmake --preset win32 >/dev/null; fi
cmake --build --preset win32 --target kalvoren >/dev/null

work=$(pwd)/build/win32/bench
mkdir -p "$work"
input=$work/input-utf16-${megabytes}MB.reg
output=$work/out.nsh
trap 'rm -f "$input" "$output"' EXIT
build/native/bench/generate-reg-export --encoding utf16 --size $((megabytes * 1000000)) \
  --output "$input"

# Wine maps the root of the file system to drive Z:.
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

KALVOREN_WINEPREFIX=${KALVOREN_WINEPREFIX:-$(pwd)/build/win32/wineprefix}
export KALVOREN_WINEPREFIX
start=$(date +%s%N)
status=0
/usr/bin/time -f %M -o "$work/rss" cmake/wine-run.sh build/win32/kalvoren.exe \
  "$(windows_path "$input")" -o "$(windows_path "$output")" 2>"$work/err" || status=$?
end=$(date +%s%N)

ending=missing
if tail -c 100 "$output" 2>/dev/null | grep -q 'kalvoren end'; then ending=present; fi
echo "$megabytes MB UTF-16 under Wine: exit status $status," \
  "$(echo "$start $end" | awk '{ printf "%.1f s", ($2 - $1) / 1e9 }')," \
  "peak memory $(awk '{ printf "%.1f MiB", $1 / 1024 }' "$work/rss")," \
  "input $(wc -c <"$input") bytes, script $(wc -c <"$output") bytes, end banner $ending"
if [ "$status" -ne 0 ] || [ "$ending" != present ]; then
  cat "$work/err" >&2
  exit 1
fi
