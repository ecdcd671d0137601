# Shared by the benchmark scripts, which source it from the top of the tree.

# bench_build TARGET...: configures the native preset when it is not yet,
# then builds the targets; the generator's path is in $generator.
bench_build() {
  if [ ! -f build/native/CMakeCache.txt ]; then cmake --preset native >/dev/null; fi
  cmake --build --preset native --target "$@" >/dev/null
  generator=build/native/bench/generate-reg-export
}

# bench_work DIRECTORY: makes the working folder $work, and runs what
# follows in the C locale (byte-oriented baselines, the faster setting).
bench_work() {
  work=$1
  mkdir -p "$work"
  LC_ALL=C
  export LC_ALL
}

# cpu_timed COMMAND...: "CPU-seconds peak-KiB" of one run (user and system
# time, which a loaded machine disturbs less than the wall clock). The
# command's standard output is discarded; when it fails, its standard error
# is shown and the script stops.
cpu_timed() {
  /usr/bin/time -f '%U %S %M' -o "$work/rss" "$@" >/dev/null 2>"$work/err" || {
    echo "failed: $*" >&2
    cat "$work/err" >&2
    exit 1
  }
  awk '{ printf "%.3f %d\n", $1 + $2, $3 }' "$work/rss"
}

# wall_timed COMMAND...: "wall-seconds CPU-seconds peak-KiB" of one run, as
# cpu_timed, with the wall clock first: the figure that threads shorten.
wall_timed() {
  start=$(date +%s%N)
  set -- $(cpu_timed "$@")
  end=$(date +%s%N)
  echo "$start $end $1 $2" | awk '{ printf "%.3f %.3f %d\n", ($2 - $1) / 1e9, $3, $4 }'
}
