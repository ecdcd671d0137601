#!/bin/sh
# Counts the instructions of the REG-file conversion and of its baselines,
# a figure that, unlike a time, does not change with the machine's load.
#
#   bench/instructions.sh [--seed N] [--kalvoren PATH]
#
# For a 10 MB ANSI and a 20 MB UTF-16 export (a tenth of the benchmark's
# size) of each profile, and of the mixed profile once more with -utf8, it
# runs kalvoren (the script written to a file) and the baseline of bench/run.sh
# (`sed 's/a/b/'` for ANSI, `iconv -c -f UTF-16LE -t CP1252` for UTF-16, both
# writing to /dev/null, in the C locale) under valgrind's callgrind and prints
# the instructions each executed and their ratio. It needs valgrind.
set -eu
cd "$(dirname "$0")/.."

seed=1
kalvoren=build/native/kalvoren
while [ $# -gt 0 ]; do
  case $1 in
    --seed) seed=$2; shift ;;
    --kalvoren) kalvoren=$2; shift ;;
    *) echo "usage: bench/instructions.sh [--seed N] [--kalvoren PATH]" >&2
       exit 2 ;;
  esac
  shift
done

. bench/common.sh
bench_build kalvoren generate-reg-export
bench_work build/native/bench/work
trap 'rm -f "$work"/count.reg "$work"/count.nsh "$work"/callgrind.out' EXIT

# instructions COMMAND...: the instructions the command executed.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$@" \
    2>&1 >/dev/null | sed -n 's/.*Collected : //p'
}

echo "kalvoren instruction counts: $(date -u '+%Y-%m-%d %H:%M UTC'), seed $seed"
# count ENCODING MEGABYTES PROFILE [OPTION]
count() {
  "$generator" --encoding "$1" --size $(($2 * 1000000)) --seed "$seed" --profile "$3" \
    --output "$work/count.reg"
  rm -f "$work/count.nsh"
  # shellcheck disable=SC2086
  k=$(instructions "$kalvoren" "$work/count.reg" -o "$work/count.nsh" ${4:-})
  case $1 in
    ansi) b=$(instructions sed 's/a/b/' "$work/count.reg") ;;
    utf16) b=$(instructions iconv -c -f UTF-16LE -t CP1252 "$work/count.reg") ;;
  esac
  echo "$1 $2 $3${4:-} $k $b" | awk '{
    base = ($1 == "ansi") ? "sed" : "iconv"
    printf "%-6s %-11s %3d MB  kalvoren %7.1f M | %-5s %7.1f M | ratio %.2f\n",
           $1, $3, $2, $4 / 1e6, base, $5 / 1e6, $4 / $5 }'
}
count ansi 10 mixed
count utf16 20 mixed
count ansi 10 hex
count utf16 20 hex
count ansi 10 mixed -utf8
count utf16 20 mixed -utf8
