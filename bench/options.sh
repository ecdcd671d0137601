#!/bin/sh
# The wall clock of the options that change the script's lines (-64,
# -shctx, -w, -x, -map and a combination) against the plain run, with the
# default threads, on one generated export.
#
#   bench/options.sh [--size MB] [--encoding ansi|utf16] [--runs N] [--seed N]
#                    [--kalvoren PATH] [--keep]
#
# Generates a mixed export of --size MB (default 100, 1 MB = 10^6 bytes)
# and runs the plain conversion and each option's run in turn into a new
# output file, N times (default 5); the row "replace" is the plain run over
# the script the plain run before it wrote. For each option it prints the median
# wall clock and peak memory, and the median of the ratios option/plain of
# the pairs run one after the other (the figure that a loaded machine
# disturbs least). Works in build/native/bench/options/.
set -eu
cd "$(dirname "$0")/.."

size=100
encoding=ansi
runs=5
seed=1
keep=no
kalvoren=build/native/kalvoren
while [ $# -gt 0 ]; do
  case $1 in
    --size) size=$2; shift ;;
    --encoding) encoding=$2; shift ;;
    --runs) runs=$2; shift ;;
    --seed) seed=$2; shift ;;
    --kalvoren) kalvoren=$2; shift ;;
    --keep) keep=yes ;;
    *) echo "usage: bench/options.sh [--size MB] [--encoding ansi|utf16] [--runs N] [--seed N]" \
         "[--kalvoren PATH] [--keep]" >&2
       exit 2 ;;
  esac
  shift
done

. bench/common.sh
bench_build kalvoren generate-reg-export
bench_work build/native/bench/options

source=$work/export.reg
"$generator" --encoding "$encoding" --size $((size * 1000000)) --profile mixed --seed "$seed" \
  --output "$source"

# One option set a line: its label, then its arguments.
cat >"$work/sets" <<'EOF'
-64|-64
-shctx|-shctx
-64 -shctx|-64 -shctx
-w|-w
-x|-x HKEY_CLASSES_ROOT\CLSID\*
-map|-map C:\Program?Files=$PROGRAMFILES
all|-64 -shctx -w -x HKEY_CLASSES_ROOT\CLSID\* -map C:\Program?Files=$PROGRAMFILES
-j 1|-j 1
replace|
EOF

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Each output is removed before its run: every run writes a new file, but
# for the row "replace", the plain run over the output the run before it
# wrote.
run_one() {
  if [ "${replacing:-no}" = no ]; then rm -f "$work/out.nsh"; fi
  wall_timed "$kalvoren" "$source" -o "$work/out.nsh" "$@"
}

printf '%-12s %8s %8s %10s\n' "run" "wall s" "peak MB" "x plain"
: >"$work/plain"
while IFS='|' read -r label arguments; do
  : >"$work/times"
  : >"$work/ratios"
  i=0
  while [ $i -lt "$runs" ]; do
    set -- $(run_one)
    plain=$1
    echo "$1 $3" >>"$work/plain"
    # A ? in an argument stands for a space, which the set's line splits on.
    IFS=$(printf '\037')
    set -- $(printf '%s' "$arguments" | tr ' ?' '\037 ')
    unset IFS
    if [ "$label" = replace ]; then replacing=yes; fi
    set -- $(run_one "$@")
    replacing=no
    echo "$1 $3" >>"$work/times"
    echo "$1 $plain" | awk '{ printf "%.3f\n", $1 / $2 }' >>"$work/ratios"
    i=$((i + 1))
  done
  wall=$(cut -d' ' -f1 "$work/times" | median)
  peak=$(cut -d' ' -f2 "$work/times" | median)
  ratio=$(median <"$work/ratios")
  printf '%-12s %8.3f %8.1f %10.2f\n' "$label" "$wall" "$((peak / 1024))" "$ratio"
done <"$work/sets"
wall=$(cut -d' ' -f1 "$work/plain" | median)
peak=$(cut -d' ' -f2 "$work/plain" | median)
printf '%-12s %8.3f %8.1f\n' "plain" "$wall" "$((peak / 1024))"

rm -f "$work/out.nsh"
if [ "$keep" = no ]; then rm -f "$source"; fi
