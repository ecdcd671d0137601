#!/bin/sh
# The time and memory of a capture: -diff over a pair of large exports.
#
#   bench/capture.sh [--size MB] [--runs N] [--seed N] [--kalvoren PATH] [--keep]
#
# Generates a mixed-profile ANSI export of MB megabytes (default 100; 1 MB =
# 10^6 bytes) as BEFORE, and AFTER from it with an awk pass that changes the
# data of every 97th plain string value, leaves out every 101st key with its
# values, and adds a value to every 103rd key: a setup's changes spread over
# the whole file. It then prints the median time and peak resident memory of
# N runs (default 3) of
#   kalvoren AFTER -o OUT                              (the plain conversion)
#   kalvoren AFTER -diff BEFORE -o OUT                 (the script alone)
#   kalvoren AFTER -diff BEFORE -o OUT -un UNDO        (with the restoring file)
# and, for the index's worst case, of a file of the same size whose every
# key and value is distinct, compared with itself (with -un).
# beside the sizes of the files and the lines the diff wrote. Times are CPU
# seconds (user and system, GNU time's %U + %S), which a loaded machine
# disturbs less than the wall clock. Target: the peak at most BEFORE's size
# plus 64 MiB. Exit status 1 when it is missed.
set -eu
cd "$(dirname "$0")/.."

size=100
runs=3
seed=1
keep=no
kalvoren=build/native/kalvoren
while [ $# -gt 0 ]; do
  case $1 in
    --size) size=$2; shift ;;
    --runs) runs=$2; shift ;;
    --seed) seed=$2; shift ;;
    --kalvoren) kalvoren=$2; shift ;;
    --keep) keep=yes ;;
    *) echo "usage: bench/capture.sh [--size MB] [--runs N] [--seed N] [--kalvoren PATH] [--keep]" >&2
       exit 2 ;;
  esac
  shift
done

. bench/common.sh
bench_build kalvoren generate-reg-export
bench_work build/native/bench/capture

before=$work/before.reg
after=$work/after.reg
"$generator" --encoding ansi --size $((size * 1000000)) --seed "$seed" --output "$before"
awk '
  BEGIN { keys = 0; values = 0; skipping = 0 }
  /^\[/ {
    keys++
    skipping = keys % 101 == 0 && substr($0, 2, 1) != "-"
    if (skipping) next
    print
    if (keys % 103 == 0) print "\"kalvoren-added\"=\"added by the setup\"\r"
    next
  }
  skipping { next }
  /^"[^"\\]*"="[^"\\]*"\r$/ {
    values++
    if (values % 97 == 0) { sub(/="[^"]*"/, "=\"changed by the setup\""); }
  }
  { print }
' "$before" >"$after"

median() {
  sort -g | awk '{ v[NR] = $1 }
    END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

bytes_of() { wc -c <"$1" | tr -d ' '; }
before_mib=$(bytes_of "$before" | awk '{ printf "%.1f", $1 / 1048576 }')
status=0

# measure LABEL SOURCE OPTION...
measure() {
  label=$1
  source=$2
  shift 2
  : >"$work/times"
  : >"$work/peaks"
  cpu_timed "$kalvoren" "$source" -o "$work/out.nsh" "$@" >/dev/null  # warms the page cache
  i=0
  while [ $i -lt "$runs" ]; do
    cpu_timed "$kalvoren" "$source" -o "$work/out.nsh" "$@" >"$work/run"
    cut -d' ' -f1 "$work/run" >>"$work/times"
    cut -d' ' -f2 "$work/run" >>"$work/peaks"
    i=$((i + 1))
  done
  seconds=$(median <"$work/times")
  peak=$(median <"$work/peaks" | awk '{ printf "%.1f", $1 / 1024 }')
  lines=$(grep -c '^[A-Z]' "$work/out.nsh" || true)
  printf '%-30s %7.3f s CPU %8s MiB %9d script lines\n' "$label" "$seconds" "$peak" "$lines"
  if awk -v p="$peak" -v b="$before_mib" 'BEGIN { exit !(p > b + 64) }'; then
    echo "FAIL $label: peak $peak MiB above BEFORE's $before_mib MiB + 64 MiB"
    status=1
  fi
}

echo "kalvoren capture benchmark: $(nproc) cores, $(date -u '+%Y-%m-%d %H:%M UTC'), $runs runs, seed $seed"
echo "BEFORE $(bytes_of "$before") bytes ($before_mib MiB), AFTER $(bytes_of "$after") bytes"
measure "plain conversion of AFTER" "$after"
measure "-diff BEFORE" "$after" -diff "$before"
measure "-diff BEFORE -un UNDO" "$after" -diff "$before" -un "$work/undo.nsh"
echo "uninstall file: $(grep -c '^[A-Z]' "$work/undo.nsh" || true) lines"

distinct=$work/distinct.reg
awk -v size=$((size * 1000000)) 'BEGIN {
  printf "REGEDIT4\r\n\r\n"
  for (i = 0; bytes < size; i++) {
    line = sprintf("[HKEY_CURRENT_USER\\Software\\Vendor%d\\Key%d]\r\n\"name%d\"=\"value %d\"\r\n\"other%d\"=dword:%08x\r\n\r\n", int(i / 100), i, i, i * 7, i, i)
    printf "%s", line
    bytes += length(line)
  }
  print i " keys, " 2 * i " values" > "/dev/stderr"
}' >"$distinct" 2>"$work/distinct-count"
before=$distinct
before_mib=$(bytes_of "$before" | awk '{ printf "%.1f", $1 / 1048576 }')
echo "distinct: $(bytes_of "$distinct") bytes ($before_mib MiB), $(cat "$work/distinct-count")"
measure "every key distinct, -un UNDO" "$distinct" -diff "$distinct" -un "$work/undo.nsh"
if [ "$keep" = no ]; then
  rm -f "$work/before.reg" "$after" "$distinct" "$work/out.nsh" "$work/undo.nsh"
fi
exit $status
