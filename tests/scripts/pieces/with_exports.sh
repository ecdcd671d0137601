#!/bin/sh
# Generates exports of both encodings and profiles (8 MB each) and runs
# compare_threads.py on them and on the fixtures.
# Usage: with_exports.sh GENERATOR WORK PROGRAM FOLDER...
set -eu
generator=$1
work=$2
program=$3
shift 3
exports=$work-exports
rm -rf "$exports" && mkdir -p "$exports"
for encoding in ansi utf16; do
  for profile in mixed hex; do
    "$generator" --encoding "$encoding" --size 8000000 --profile "$profile" --seed 7 \
      --output "$exports/$encoding-$profile.reg"
  done
done
status=0
python3 "$(dirname "$0")/compare_threads.py" "$work" "$program" -- "$@" -- "$exports"/*.reg ||
  status=$?
rm -rf "$exports"
exit $status
