#!/bin/sh
# What -un costs: kalvoren's time and peak memory with and without an
# uninstall file, on the benchmark's mixed exports and on two shapes that
# stress the uninstall record: one key holding a great many values, and a
# chain of nested keys whose paths grow with each key.
#
#   bench/uninstall.sh [--runs N] [--kalvoren PATH] [--values N] [--depth N]
#
# Every figure is the median of N runs (default 3) of the wall clock, with
# the CPU time (user and system, all threads) of the same run beside it (see
# wall_timed in bench/common.sh); kalvoren runs with its default threads.
set -eu
cd "$(dirname "$0")/.."

runs=3
kalvoren=build/native/kalvoren
values=4000000
depth=16000
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift ;;
    --kalvoren) kalvoren=$2; shift ;;
    --values) values=$2; shift ;;
    --depth) depth=$2; shift ;;
    *) echo "usage: bench/uninstall.sh [--runs N] [--kalvoren PATH] [--values N] [--depth N]" >&2
       exit 2 ;;
  esac
  shift
done

. bench/common.sh
bench_build kalvoren generate-reg-export
bench_work build/native/bench/work

# measure FILE [OPTIONS...]: the run of median wall time, "wall CPU KiB",
# of converting FILE into a script file, with OPTIONS.
measure() {
  file=$1
  shift
  for _ in $(seq "$runs"); do
    rm -f "$work/out.nsh" "$work/un.nsh"
    wall_timed "$kalvoren" "$file" -o "$work/out.nsh" "$@"
  done | sort -n | awk -v n="$runs" 'NR == int((n + 1) / 2) { print }'
}

row() {
  label=$1
  file=$2
  set -- $(measure "$file")
  plain_wall=$1 plain_cpu=$2 plain_kib=$3
  set -- $(measure "$file" -un "$work/un.nsh")
  un_wall=$1 un_cpu=$2 un_kib=$3
  awk -v l="$label" -v pw="$plain_wall" -v pc="$plain_cpu" -v pk="$plain_kib" \
      -v uw="$un_wall" -v uc="$un_cpu" -v uk="$un_kib" \
    'BEGIN { printf "%-26s plain %6.3f s (CPU %6.3f) %6.1f MiB | -un %6.3f s (CPU %6.3f) %6.1f MiB | -un adds %3.0f%%\n",
             l, pw, pc, pk / 1024, uw, uc, uk / 1024, (uw / pw - 1) * 100 }'
}

"$generator" --encoding ansi --size 100000000 --output "$work/mixed.reg"
row "ansi mixed 100 MB" "$work/mixed.reg"
"$generator" --encoding utf16 --size 200000000 --output "$work/mixed.reg"
row "utf16 mixed 200 MB" "$work/mixed.reg"

awk -v n="$values" 'BEGIN {
  printf "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\One]\r\n"
  for (i = 0; i < n; i++) printf "\"value%d\"=\"x\"\r\n", i
}' >"$work/shape.reg"
row "$values values in one key" "$work/shape.reg"

awk -v n="$depth" 'BEGIN {
  printf "REGEDIT4\r\n\r\n"
  path = "HKEY_CURRENT_USER\\Software\\Deep"
  for (i = 0; i < n; i++) {
    path = path "\\" sprintf("%c", 97 + i % 26)
    printf "[%s]\r\n\"v\"=\"x\"\r\n\r\n", path
  }
}' >"$work/shape.reg"
row "$depth nested keys" "$work/shape.reg"

rm -f "$work/mixed.reg" "$work/shape.reg" "$work/out.nsh" "$work/un.nsh" "$work/rss" "$work/err"
