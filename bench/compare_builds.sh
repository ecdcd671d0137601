#!/bin/sh
# Compares what two builds of kalvoren write, byte for byte: the check that a
# change meant only for speed changed no output.
#
#   bench/compare_builds.sh OLD NEW [DIRECTORY...]
#
# Converts every REG file of the examples, the test fixtures, the given
# directories (a fuzz corpus, say) and four generated exports (ANSI and
# UTF-16, both profiles) and four long-line files, with no option, -utf8,
# -64, -s, -shctx, -un and three runs with -map (alone, with -utf8 and with
# -s), once with each build, and compares the script, the
# uninstall file, the messages and the exit status of each run. Prints the
# runs that differ and their number; the exit status is 1 when any does.
set -eu
if [ $# -lt 2 ]; then
  echo "usage: bench/compare_builds.sh OLD NEW [DIRECTORY...]" >&2
  exit 2
fi
old=$(readlink -f "$1")
new=$(readlink -f "$2")
shift 2
cd "$(dirname "$0")/.."

if [ ! -f build/native/CMakeCache.txt ]; then cmake --preset native >/dev/null; fi
cmake --build --preset native --target generate-reg-export >/dev/null
generator=build/native/bench/generate-reg-export
work=$(pwd)/build/native/bench/compare
rm -rf "$work"
mkdir -p "$work/generated"
trap 'rm -rf "$work"' EXIT
for encoding in ansi utf16; do
  for profile in mixed hex; do
    "$generator" --encoding $encoding --size 3000000 --seed 7 --profile $profile \
      --output "$work/generated/$encoding-$profile.reg"
  done
  for kind in string hex; do
    "$generator" --encoding $encoding --size 2000000 --long-line $kind \
      --output "$work/generated/long-$encoding-$kind.reg"
  done
done

# run BUILD FILE OPTION: one line naming the run and a hash of all it wrote.
# Both builds write into the same folder, since a message may name a path.
run() {
  out=$work/run
  mkdir -p "$out"
  status=0
  if [ "$3" = -un ]; then
    "$1" "$2" -o "$out/script.nsh" -un "$out/uninstall.nsh" >"$out/messages" 2>&1 || status=$?
  else
    # shellcheck disable=SC2086
    "$1" "$2" -o "$out/script.nsh" $3 >"$out/messages" 2>&1 || status=$?
  fi
  echo "$2 [$3] exit $status $(cat "$out"/script.nsh "$out"/uninstall.nsh "$out"/messages \
    2>/dev/null | cksum)"
  rm -rf "$out"
}

find examples tests/data "$work/generated" "$@" -type f \( -name '*.reg' -o -path '*corpus*' \) |
  sort >"$work/inputs"
differences=0
runs=0
while IFS= read -r file; do
  # shellcheck disable=SC2016
  for option in "" -utf8 -64 -s -shctx -un '-map C:\Tools=$INSTDIR' '-utf8 -map C:\Tools=$INSTDIR' \
    '-s -map C:\Windows\System32=$SYSDIR\x'; do
    a=$(run "$old" "$file" "$option")
    b=$(run "$new" "$file" "$option")
    runs=$((runs + 1))
    if [ "$a" != "$b" ]; then
      echo "differs: $file [$option]"
      differences=$((differences + 1))
    fi
  done
done <"$work/inputs"
echo "$runs runs, $differences differ"
[ "$differences" -eq 0 ]
