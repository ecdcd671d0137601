#!/bin/sh
# What -backup costs the installer: its size and its install time for a REG
# file of N values (default 10,000: 100 keys of 100 values, strings, DWORDs
# and binary data in turn), with and without the backup, installed under
# Wine into a fresh prefix and into one that already holds every value.
#
#   bench/backup.sh [--values N] [--runs N] [--kalvoren PATH]
#
# Each time is the median of N runs (default 3) of the installer, each in a
# copy of the same prefix. Needs makensis and wine.
set -eu
cd "$(dirname "$0")/.."

values=10000
runs=3
kalvoren=build/native/kalvoren
while [ $# -gt 0 ]; do
  case $1 in
    --values) values=$2; shift ;;
    --runs) runs=$2; shift ;;
    --kalvoren) kalvoren=$2; shift ;;
    *) echo "usage: bench/backup.sh [--values N] [--runs N] [--kalvoren PATH]" >&2; exit 2 ;;
  esac
  shift
done

. bench/common.sh
bench_build kalvoren
bench_work build/native/bench/work/backup
work=$(cd "$work" && pwd)  # Wine takes a prefix by its full path

keys=$(( (values + 99) / 100 ))
awk -v keys="$keys" -v total="$values" 'BEGIN {
  printf "REGEDIT4\r\n\r\n"
  n = 0
  for (k = 0; k < keys && n < total; k++) {
    printf "[HKEY_CURRENT_USER\\Software\\KalvorenBench\\Key%d]\r\n", k
    for (v = 0; v < 100 && n < total; v++) {
      n++
      if (v % 3 == 0) printf "\"s%d\"=\"value %d of key %d\"\r\n", v, v, k
      else if (v % 3 == 1) printf "\"d%d\"=dword:%08x\r\n", v, n
      else printf "\"b%d\"=hex:%02x,01,02,03,04,05,06,07\r\n", v, n % 256
    }
    printf "\r\n"
  }
}' > "$work/bench.reg"

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
pristine=$work/pristine
rm -rf "$pristine"
WINEPREFIX=$pristine wineboot -i >/dev/null 2>&1
WINEPREFIX=$pristine wineserver -w
# A prefix that holds every value already, as an update or a second install
# finds it.
rm -rf "$work/seeded"
cp -a "$pristine" "$work/seeded"
(cd "$work" && WINEPREFIX=$work/seeded wine regedit /s bench.reg >/dev/null 2>&1)
WINEPREFIX=$work/seeded wineserver -w

# installer TAG [OPTIONS...]: builds installer-TAG.exe from the conversion.
installer() {
  tag=$1
  shift
  "$kalvoren" "$work/bench.reg" -o "$work/script-$tag.nsh" -un "$work/un-$tag.nsh" "$@" 2>/dev/null
  cat > "$work/installer-$tag.nsi" <<NSI
Unicode true
Name "bench"
OutFile "installer-$tag.exe"
SilentInstall silent
RequestExecutionLevel user
Section
!include /CHARSET=CP1252 "script-$tag.nsh"
SectionEnd
NSI
  (cd "$work" && makensis -V1 "installer-$tag.nsi" >/dev/null)
}

# install_time TAG PREFIX: the median wall time of running installer-TAG.exe
# in a copy of PREFIX.
install_time() {
  tag=$1
  prefix=$2
  for _ in $(seq "$runs"); do
    rm -rf "$work/run"
    cp -a "$prefix" "$work/run"
    start=$(date +%s.%N)
    (cd "$work" && WINEPREFIX=$work/run wine "installer-$tag.exe" >/dev/null 2>&1)
    WINEPREFIX=$work/run wineserver -w
    end=$(date +%s.%N)
    echo "$start $end" | awk '{ printf "%.3f\n", $2 - $1 }'
  done | sort -n | awk -v n="$runs" 'NR == int((n + 1) / 2) { print }'
}

installer plain
installer backup -backup Bench
size_plain=$(stat -c %s "$work/installer-plain.exe")
size_backup=$(stat -c %s "$work/installer-backup.exe")
lines_plain=$(wc -l < "$work/script-plain.nsh")
lines_backup=$(wc -l < "$work/script-backup.nsh")
fresh_plain=$(install_time plain "$pristine")
fresh_backup=$(install_time backup "$pristine")
seeded_plain=$(install_time plain "$work/seeded")
seeded_backup=$(install_time backup "$work/seeded")

awk -v n="$values" -v sp="$size_plain" -v sb="$size_backup" -v lp="$lines_plain" \
    -v lb="$lines_backup" -v fp="$fresh_plain" -v fb="$fresh_backup" -v ep="$seeded_plain" \
    -v eb="$seeded_backup" 'BEGIN {
  printf "%d values: script %d lines, with -backup %d\n", n, lp, lb
  printf "installer %d bytes, with -backup %d: %.1f bytes per value\n", sp, sb, (sb - sp) / n
  printf "install into a fresh prefix %.2f s, with -backup %.2f s: %.2f ms per value\n",
         fp, fb, (fb - fp) * 1000 / n
  printf "install over every value %.2f s, with -backup %.2f s: %.2f ms per value\n",
         ep, eb, (eb - ep) * 1000 / n
}'
rm -rf "$work/run" "$pristine" "$work/seeded"
