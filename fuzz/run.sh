#!/bin/sh
# Builds the fuzz targets with clang, libFuzzer and the sanitizers, runs the
# REG-file target for SECONDS (default 60) on a working corpus seeded from
# examples/ and tests/data/, the live-registry and the Wine registry file
# targets and the -diff target for a quarter of that each, then has makensis
# compile the scripts
# of a sample of the REG corpus.
# Extra arguments go to libFuzzer (for example -fork=8).
# Usage: fuzz/run.sh [SECONDS [LIBFUZZER-OPTIONS...]]
# KALVOREN_FUZZ_BUILD names the build folder (default build/fuzz).
set -eu
seconds=${1:-60}
[ $# -gt 0 ] && shift
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KALVOREN_FUZZ_BUILD:-$root/build/fuzz}

cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALVOREN_SOURCE_DIR="$root" >/dev/null
cmake --build "$build" --target reg_file_fuzzer registry_key_fuzzer wine_registry_fuzzer \
  capture_diff_fuzzer kalvoren >/dev/null

corpus=$build/corpus
mkdir -p "$corpus" "$build/registry-corpus" "$build/wine-corpus" "$build/diff-corpus" \
  "$build/findings"
for seed in "$root"/examples/*.reg "$root"/tests/data/*.reg "$root"/tests/data/*/*.reg \
            "$root"/tests/data/*/*/*.reg; do
  [ -f "$seed" ] && cp "$seed" "$corpus/seed-$(printf '%s' "$seed" | cksum | cut -d' ' -f1).reg"
done
for seed in "$root"/tests/data/*/*/user.reg "$root"/tests/data/*/*/system.reg; do
  [ -f "$seed" ] && cp "$seed" "$build/wine-corpus/seed-$(printf '%s' "$seed" | cksum | cut -d' ' -f1)"
done

"$build/reg_file_fuzzer" -max_total_time="$seconds" -max_len=16384 -timeout=20 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/findings/" "$@" "$corpus"
"$build/registry_key_fuzzer" -max_total_time=$((seconds / 4 + 1)) -max_len=4096 -timeout=20 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/findings/registry-" "$@" \
  "$build/registry-corpus"
# The -diff target's input: two bytes of BEFORE's length, BEFORE, AFTER. The
# capture pair is its seed.
pair=$root/tests/data/roundtrip/capture
length=$(wc -c <"$pair/before.reg")
{ printf "\\$(printf '%03o' $((length / 256 % 256)))\\$(printf '%03o' $((length % 256)))"
  cat "$pair/before.reg" "$pair/after.reg"; } >"$build/diff-corpus/seed-capture"
"$build/capture_diff_fuzzer" -max_total_time=$((seconds / 4 + 1)) -max_len=16384 -timeout=20 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/findings/diff-" "$@" \
  "$build/diff-corpus"
"$build/wine_registry_fuzzer" -max_total_time=$((seconds / 4 + 1)) -max_len=16384 -timeout=20 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/findings/wine-" "$@" \
  "$build/wine-corpus"

# Under CI the makensis check takes the seed files, so that a run's verdict
# does not depend on what the fuzzer happened to add to the corpus; by hand
# it samples the whole grown corpus.
sample=$corpus
if [ -n "${CI:-}" ]; then
  sample=$build/seeds
  rm -rf "$sample" && mkdir -p "$sample" && cp "$corpus"/seed-* "$sample"/
fi
sh "$root/fuzz/makensis_sample.sh" "$build/kalvoren/kalvoren" "$sample" "$build/makensis" 50
