#!/usr/bin/env bash
# A fuzz script builds its target (libFuzzer, AddressSanitizer and UBSan) and
# fuzzes for a few seconds, in a folder of the test's own:
#
#   run_fuzz_briefly.sh SCRIPT SECONDS
#
# The script must end with 0, its target must have read its seeds and run
# more inputs than there are seeds (so it mutated), and there must be no
# finding. Exits 77 (skipped) when clang or its libFuzzer is missing.
set -uo pipefail

script=${1:?usage: run_fuzz_briefly.sh SCRIPT SECONDS}
seconds=${2:?usage: run_fuzz_briefly.sh SCRIPT SECONDS}
source "$(dirname "$0")/../checks.sh"

command -v clang++ >/dev/null || skip "clang++ is not installed (Debian package clang)"
compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null ||
  skip "libFuzzer is not installed (Debian package libclang-rt-14-dev)"

work=$(mktemp -d "${TMPDIR:-/tmp}/zor-fuzz-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

FUZZ_WORK="$work" bash "$script" "$seconds" >"$work/log" 2>&1
code=$?
grep -E '^INFO: seed corpus|INITED|^Done|^stat::number_of_executed_units' "$work/log"
if [ "$code" -ne 0 ]; then
  echo "FAIL: $(basename "$script") $seconds ended with $code:"
  tail -n 40 "$work/log"
  exit 1
fi

seeds=$(sed -nE 's/^INFO: seed corpus: files: ([0-9]+).*/\1/p' "$work/log")
executed=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+)/\1/p' "$work/log")
check "the target read its seeds" test "${seeds:-0}" -gt 0
check "the target ran more inputs than its seeds" test "${executed:-0}" -gt "${seeds:-0}"
findings=$(find "$work" -mindepth 2 -path '*-findings/*' -type f)
check "no finding${findings:+: $findings}" test -z "$findings"

[ "$failures" -eq 0 ] || exit 1
echo "$(basename "$script"): built and fuzzed for $seconds s ($(elapsed) in all)"
