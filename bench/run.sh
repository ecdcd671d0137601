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
# order alternates. kalvoren runs with its default threads (one per core);
# the curve of time against threads (-j 1, 2, 4, 8 and the cores) follows
# for the mixed files. The scaling check repeats both at a tenth and at
# twice the size. --quick runs at a tenth of the size only, 3 runs, no
# scaling check and no curve. Exit status 1 when a target is missed.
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

. bench/common.sh
bench_build kalvoren generate-reg-export
bench_work build/native/bench/work

# timed OUTPUT COMMAND...: prints the wall-clock seconds of the command, and
# leaves its peak resident memory in KiB in $work/rss. Its standard output
# goes to OUTPUT, a new file each time: each command writes a file of its
# own, and no run pays for emptying the file of an earlier one.
timed() {
  output=$1
  shift
  if [ "$output" != /dev/null ]; then rm -f "$output"; fi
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

# run_kalvoren FILE [OPTION...]
run_kalvoren() {
  rm -f "$work/out.nsh"
  input=$1
  shift
  if ! timed "$work/kalvoren.stdout" "$kalvoren" "$input" -o "$work/out.nsh" "$@"; then
    echo "kalvoren failed on $input:" >&2
    cat "$work/err" >&2
    exit 1
  fi
}

# iconv -c exits with 1 when it dropped characters, as it does for the byte
# order mark; every other failure counts.
run_baseline() {
  status=0
  case $2 in
    ansi) timed /dev/null sed 's/a/b/' "$1" || status=$? ;;
    utf16) timed /dev/null iconv -c -f UTF-16LE -t CP1252 "$1" || status=$? ;;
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

# measure ENCODING MEGABYTES [PROFILE [OPTION]]: one line of figures, also
# kept in $results. PROFILE is the generator's (mixed or hex); OPTION is
# passed to kalvoren (-utf8, -j 4). The file is generated once and kept
# until the end (or with --keep, after it).
measure() {
  profile=${3:-mixed}
  option=${4:-}
  label=$(printf '%s' "$profile$option" | tr -d ' ')
  file=$work/input-$1-$2MB-$profile.reg
  if [ ! -f "$file" ]; then
    "$generator" --encoding "$1" --size $(( $2 * 1000000 )) --seed "$seed" --profile "$profile" \
      --output "$file"
  fi
  bytes=$(wc -c <"$file")
  # shellcheck disable=SC2086
  run_kalvoren "$file" $option >/dev/null  # warm the page cache and the binary
  run_baseline "$file" "$1" >/dev/null
  k_times="" b_times="" ratios="" k_rss="" b_rss=""
  i=0
  while [ $i -lt "$runs" ]; do
    if [ $((i % 2)) -eq 0 ]; then
      k=$(run_kalvoren "$file" $option); k_rss="$k_rss $(cat "$work/rss")"
      b=$(run_baseline "$file" "$1"); b_rss="$b_rss $(cat "$work/rss")"
    else
      b=$(run_baseline "$file" "$1"); b_rss="$b_rss $(cat "$work/rss")"
      k=$(run_kalvoren "$file" $option); k_rss="$k_rss $(cat "$work/rss")"
    fi
    k_times="$k_times $k" b_times="$b_times $b"
    ratios="$ratios $(echo "$k $b" | awk '{ printf "%.4f", $1 / $2 }')"
    i=$((i + 1))
  done
  # shellcheck disable=SC2086
  set -- "$1" "$2" "$bytes" "$(median $k_times)" "$(median $k_rss)" \
         "$(median $b_times)" "$(median $b_rss)" "$(median $ratios)" "$label"
  echo "$@" >>"$results"
  echo "$@" | awk '{
    base = ($1 == "ansi") ? "sed" : "iconv"
    printf "%-6s %-11s %6d MB  kalvoren %7.3f s %7.1f MB/s %6.1f MiB | %-5s %7.3f s %6.1f MiB | ratio %.2f\n",
           $1, $9, $2, $4, $3 / 1e6 / $4, $5 / 1024, base, $6, $7 / 1024, $8 }'
  rm -f "$work/out.txt" "$work/out.nsh" "$work/kalvoren.stdout"
}

# Deletes the generated inputs, unless --keep.
drop_inputs() {
  if [ "$keep" = no ]; then rm -f "$work"/input-*.reg; fi
}

echo "kalvoren REG benchmark: $(nproc) cores, $(date -u '+%Y-%m-%d %H:%M UTC'), $runs runs, seed $seed"
if [ "$quick" = yes ]; then
  measure ansi 10
  measure utf16 20
  measure ansi 10 hex
  measure utf16 20 hex
  measure ansi 10 mixed -utf8
  measure utf16 20 mixed -utf8
else
  for scale in 1 10 20; do  # tenths of the full size
    measure ansi $((10 * scale))
    measure utf16 $((20 * scale))
  done
  measure ansi 100 hex
  measure utf16 200 hex
  measure ansi 100 mixed -utf8
  measure utf16 200 mixed -utf8
  # The curve of time against threads; -j 1 is the run on one thread.
  cores=$(nproc)
  curve=$(printf '1\n2\n4\n8\n%s\n' "$cores" | awk -v c="$cores" '$1 <= c && !seen[$1]++')
  for threads in $curve; do
    measure ansi 100 mixed "-j $threads"
    measure utf16 200 mixed "-j $threads"
  done
fi
drop_inputs

# The long-line files: one key whose one value fills the file on one line
# (a string) or over continuation lines (hex data). Peak memory must stay
# within the line (in characters) and the script line it becomes, each held
# once, and 16 MiB: about twice the line, a little more for a string whose
# escapes make the script line longer than the file's. (No key line cuts
# such a file: after the first 8 MiB it goes on one thread.)
long_mb=200
if [ "$quick" = yes ]; then long_mb=20; fi
for encoding in ansi utf16; do
  for kind in string hex; do
    file=$work/long-$encoding-$kind.reg
    "$generator" --encoding $encoding --size $((long_mb * 1000000)) --long-line $kind --output "$file"
    bytes=$(wc -c <"$file")
    run_kalvoren "$file" >/dev/null
    script=$(wc -c <"$work/out.nsh")
    echo "$encoding $kind $bytes $(cat "$work/rss") $script" | awk '{
      line = ($1 == "utf16") ? $3 / 2 : $3
      bound = (line + $5) / 1024 + 16 * 1024
      printf "long line %-5s %-6s %6.1f MB line  peak %7.1f MiB  (%.2fx the line)%s\n",
             $1, $2, line / 1e6, $4 / 1024, $4 * 1024 / line, ($4 > bound) ? "  FAIL" : ""
      exit ($4 > bound) }' || failures=1
    rm -f "$file" "$work/out.nsh"
  done
done

awk -v quick="$quick" '
  { enc = $1; mb = $2; full = (enc == "ansi") ? 100 : 200
    if ($5 >= 32 * 1024) { printf "FAIL %s %s %d MB: peak memory %.1f MiB\n", enc, $9, mb, $5 / 1024; bad = 1 }
    # The rows of the default threads; the rows of the curve (-j N) show the rest.
    if (mb == full && $9 !~ /-j/ && $8 > 0.25) {
      printf "FAIL %s %s %d MB: ratio %.2f above 0.25\n", enc, $9, mb, $8; bad = 1 }
    if ($9 != "mixed") next
    rate[enc, mb] = $4 / $3; rss[enc, mb] = $5
    if (!(enc in small) || mb < small[enc]) small[enc] = mb
    if (mb > large[enc]) large[enc] = mb }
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
