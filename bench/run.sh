#!/bin/sh
# The throughput and memory benchmark of the REG-file converter.
#
#   bench/run.sh [--quick] [--runs N] [--seed N] [--kalvoren PATH] [--keep]
#
# Generates a 100 MB ANSI export and a 200 MB UTF-16 export (1 MB = 10^6
# bytes), and for each prints kalvoren's input rate and peak resident memory
# beside a baseline run on the same file in the same loop: a one-substitution
# sed pass for the ANSI file, `iconv -c -f UTF-16LE -t CP1252` for the UTF-16
# file. Every figure is the median of N runs (default 5); the ratio
# kalvoren/baseline is the median of the ratios of each pair of runs, whose
# order alternates. The scaling check repeats both at a tenth and at twice the
# size. --quick runs at a tenth of the size only, 3 runs, no scaling check.
# Exit status 1 when a target is missed.
set -eu
cd "$(dirname "$0")/.."

runs=5
seed=1
quick=no
keep=no
kalvoren=build/native/kalvoren
while [ $# -gt 0 ]; do
  case $1 in
    --quick) quick=yes; runs=3 ;;
    --runs) runs=$2; shift ;;
    --seed) seed=$2; shift ;;
    --kalvoren) kalvoren=$2; shift ;;
    --keep) keep=yes ;;
    *) echo "usage: bench/run.sh [--quick] [--runs N] [--seed N] [--kalvoren PATH] [--keep]" >&2
       exit 2 ;;
  esac
  shift
done

if [ ! -f build/native/CMakeCache.txt ]; then cmake --preset native >/dev/null; fi
cmake --build --preset native --target kalvoren generate-reg-export >/dev/null
generator=build/native/bench/generate-reg-export
work=build/native/bench/work
mkdir -p "$work"
# Byte-oriented baselines: sed and iconv in the C locale, the faster setting.
LC_ALL=C
export LC_ALL

# timed OUTPUT COMMAND...: prints the wall-clock seconds of the command, and
# leaves its peak resident memory in KiB in $work/rss. Its standard output
# goes to OUTPUT, a new file each time: each command writes a file of its
# own, and no run pays for emptying the file of an earlier one.
timed() {
  output=$1
  shift
  rm -f "$output"
  start=$(date +%s%N)
  status=0
  /usr/bin/time -f %M -o "$work/rss" "$@" >"$output" 2>"$work/err" || status=$?
  end=$(date +%s%N)
  echo "$start $end" | awk '{ printf "%.4f\n", ($2 - $1) / 1e9 }'
  return $status
}

median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 }
    END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

run_kalvoren() {
  rm -f "$work/out.nsh"
  if ! timed "$work/kalvoren.stdout" "$kalvoren" "$1" -o "$work/out.nsh"; then
    echo "kalvoren failed on $1:" >&2
    cat "$work/err" >&2
    exit 1
  fi
}

# iconv -c exits with 1 when it dropped characters, as it does for the byte
# order mark; every other failure counts.
run_baseline() {
  status=0
  case $2 in
    ansi) timed "$work/out.txt" sed 's/a/b/' "$1" || status=$? ;;
    utf16) timed "$work/out.txt" iconv -c -f UTF-16LE -t CP1252 "$1" || status=$? ;;
  esac
  if [ "$status" -gt 1 ] || { [ "$2" = ansi ] && [ "$status" -ne 0 ]; }; then
    echo "baseline failed on $1:" >&2
    cat "$work/err" >&2
    exit 1
  fi
}

failures=0
results=$work/results
: >"$results"

# measure ENCODING MEGABYTES: one line of figures, also kept in $results.
measure() {
  file=$work/input-$1-$2MB.reg
  "$generator" --encoding "$1" --size $(( $2 * 1000000 )) --seed "$seed" --output "$file"
  bytes=$(wc -c <"$file")
  run_kalvoren "$file" >/dev/null  # warm the page cache and the binary
  run_baseline "$file" "$1" >/dev/null
  k_times="" b_times="" ratios="" k_rss="" b_rss=""
  i=0
  while [ $i -lt "$runs" ]; do
    if [ $((i % 2)) -eq 0 ]; then
      k=$(run_kalvoren "$file"); k_rss="$k_rss $(cat "$work/rss")"
      b=$(run_baseline "$file" "$1"); b_rss="$b_rss $(cat "$work/rss")"
    else
      b=$(run_baseline "$file" "$1"); b_rss="$b_rss $(cat "$work/rss")"
      k=$(run_kalvoren "$file"); k_rss="$k_rss $(cat "$work/rss")"
    fi
    k_times="$k_times $k" b_times="$b_times $b"
    ratios="$ratios $(echo "$k $b" | awk '{ printf "%.4f", $1 / $2 }')"
    i=$((i + 1))
  done
  # shellcheck disable=SC2086
  set -- "$1" "$2" "$bytes" "$(median $k_times)" "$(median $k_rss)" \
         "$(median $b_times)" "$(median $b_rss)" "$(median $ratios)"
  echo "$@" >>"$results"
  echo "$@" | awk '{
    base = ($1 == "ansi") ? "sed" : "iconv"
    printf "%-6s %6d MB  kalvoren %7.3f s %7.1f MB/s %6.1f MiB | %-5s %7.3f s %6.1f MiB | ratio %.2f\n",
           $1, $2, $4, $3 / 1e6 / $4, $5 / 1024, base, $6, $7 / 1024, $8 }'
  if [ "$keep" = no ]; then rm -f "$file"; fi
  rm -f "$work/out.txt" "$work/out.nsh" "$work/kalvoren.stdout"
}

echo "kalvoren REG benchmark: $(nproc) cores, $(date -u '+%Y-%m-%d %H:%M UTC'), $runs runs, seed $seed"
if [ "$quick" = yes ]; then
  measure ansi 10
  measure utf16 20
else
  for scale in 1 10 20; do  # tenths of the full size
    measure ansi $((10 * scale))
    measure utf16 $((20 * scale))
  done
fi

# Targets: ratio at most 1.0 at the full size (at every size in a quick run),
# peak memory under 32 MiB everywhere, and for the scaling check time per
# byte at twice the size within 25% of the full size's and peak memory that
# grows by less than 2 MiB from the tenth to twice the size.
awk -v quick="$quick" '
  { enc = $1; mb = $2; rate[enc, mb] = $4 / $3; rss[enc, mb] = $5
    full = (enc == "ansi") ? 100 : 200
    if (!(enc in small) || mb < small[enc]) small[enc] = mb
    if (mb > large[enc]) large[enc] = mb
    if ($5 >= 32 * 1024) { printf "FAIL %s %d MB: peak memory %.1f MiB\n", enc, mb, $5 / 1024; bad = 1 }
    if ((quick == "yes" || mb == full) && $8 > 1.0) {
      printf "FAIL %s %d MB: ratio %.2f above 1.0\n", enc, mb, $8; bad = 1 } }
  END {
    if (quick != "yes") for (enc in small) {
      full = (enc == "ansi") ? 100 : 200
      growth = rate[enc, large[enc]] / rate[enc, full]
      if (growth > 1.25) { printf "FAIL %s: time per byte at twice the size is %.2fx\n", enc, growth; bad = 1 }
      drift = rss[enc, large[enc]] - rss[enc, small[enc]]
      if (drift >= 2048) { printf "FAIL %s: peak memory grows by %.1f MiB\n", enc, drift / 1024; bad = 1 }
      printf "scaling %s: time per byte x%.2f at twice the size, peak memory %+.1f MiB from a tenth\n",
             enc, growth, drift / 1024 }
    print bad ? "targets missed" : "targets met"
    exit bad }' "$results" || failures=1
exit $failures
