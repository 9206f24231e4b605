#!/usr/bin/env bash
# bench/run builds from a clean folder and prints every figure line that
# docs/performance.md quotes, each with a number, in its short mode
# (BENCH_SHORT=1: small inputs, one repetition of each measurement):
#
#   run_bench_short.sh SOURCE_DIR BUILD_DIR
#
# The bench's own project (bench/CMakeLists.txt: the expansion, packing and
# install programs) is built in a clean folder; the startup programs, which
# the project's build makes too (bench/startup), are BUILD_DIR's.
# The lines are compared with the page's in their form: with every number,
# size unit and file system's name taken out, each printed line must read as
# one that the page quotes for that comparison, and each comparison that
# bench/run prints must be on the page. bench/run itself compares every
# expansion and install with its input. No time is checked: the figures of a
# short run on a shared machine say nothing. Exits 77 (skipped) when a peer
# that the comparisons need is missing.
set -uo pipefail

source_dir=${1:?usage: run_bench_short.sh SOURCE_DIR BUILD_DIR}
build_dir=${2:?usage: run_bench_short.sh SOURCE_DIR BUILD_DIR}
source "$(dirname "$0")/../checks.sh"

command -v mscompress >/dev/null || skip "mscompress is not installed (Debian package mscompress)"
pkg-config --exists libmspack || skip "libmspack is not installed (Debian package libmspack-dev)"

work=$(mktemp -d "${TMPDIR:-/tmp}/zor-bench-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The figure lines that the page quotes: indented, "name: " and a number.
sed -nE 's/^    ([a-z_]+): [0-9].*/&/p' "$source_dir/docs/performance.md" | sed 's/^    //' >"$work/quoted"
[ -s "$work/quoted" ] || { echo "FAIL: docs/performance.md quotes no figure line"; exit 1; }

echo "bench/run, short, building in a clean folder"
if ! BENCH_SHORT=1 BENCH_BUILD="$work/build" BENCH_WORK="$work/run" BENCH_STARTUP_BUILD="$build_dir" \
    "$source_dir/bench/run" >"$work/printed" 2>"$work/log"; then
  echo "FAIL: bench/run failed:"
  tail -n 40 "$work/log"
  cat "$work/printed"
  exit 1
fi
cat "$work/printed"
echo "bench/run: $(elapsed)"

# The form of a line: numbers, size units and the file system's name taken out.
form() {
  sed -E 's/[a-z0-9]+ folder:/FS folder:/; s/-?[0-9]+(\.[0-9]+)?/N/g; s/ (KB|MB)\b/ UNIT/g'
}

while read -r name; do
  quoted=$(grep -E "^$name: " "$work/quoted" | form | sort -u)
  lines=$(grep -E "^$name: " "$work/printed")
  if [ -z "$lines" ]; then
    check "$name is printed" false
  elif [ "$(printf '%s\n' "$lines" | wc -l)" -ne 1 ]; then
    check "$name is printed once" false
  else
    check "$name is printed with a number" grep -qE "^$name: [0-9]+(\.[0-9]+)?(x| |$)" <<<"$lines"
    check "$name reads as the page quotes it" grep -qxF "$(form <<<"$lines")" <<<"$quoted"
  fi
done < <(sed 's/:.*//' "$work/quoted" | sort -u)

# Every comparison printed is on the page (the load average, and the warning
# of a busy machine, are none).
while read -r name; do
  check "$name is on docs/performance.md" grep -q "^$name: " "$work/quoted"
done < <(sed -nE 's/^([a-z_]+): .*/\1/p' "$work/printed" | grep -vxE 'load_average|warning')

[ "$failures" -eq 0 ] || { echo "$failures checks failed"; exit 1; }
echo "bench/run (short): every figure line of docs/performance.md printed with a number ($(elapsed))"
