#!/usr/bin/env bash
# Fuzzes the resource reader (ParseResFile, ParseDialogTemplate) with libFuzzer
# under AddressSanitizer and UndefinedBehaviorSanitizer.
#
#   fuzz/run_resources.sh [seconds]     (default 300)
#
# The seeds are the compiled setup dialog and the test fixture; the corpus
# grows in fuzz/corpus-work/resources. A crash leaves its input in
# fuzz/corpus-work/resources-findings; such an input belongs in
# tests/resources/fixtures/fuzz/ once the fault is fixed. With FUZZ_WORK=DIR
# the build, the corpus and the findings go into DIR instead
# (DIR/resources-build, DIR/resources-corpus, DIR/resources-findings).
set -euo pipefail
if [ -n "${FUZZ_WORK:-}" ]; then
  mkdir -p "$FUZZ_WORK"
  work=$(cd "$FUZZ_WORK" && pwd)
fi
cd "$(dirname "$0")/.."

seconds=${1:-300}
if [ -n "${FUZZ_WORK:-}" ]; then
  out=$work/resources-build corpus=$work/resources-corpus findings=$work/resources-findings
else
  out=build/fuzz-resources corpus=fuzz/corpus-work/resources findings=fuzz/corpus-work/resources-findings
fi
mkdir -p "$out" "$corpus" "$findings"

rc=$(command -v llvm-rc || command -v llvm-rc-14)
"$rc" /C 65001 -I res -fo "$out/setup.res" res/setup.rc
"$rc" /C 65001 -fo "$out/variety.res" tests/resources/fixtures/variety.rc
cp "$out/setup.res" "$out/variety.res" "$corpus/"
# The bare template too, so that the template reader is reached directly.
tail -c +65 "$out/setup.res" > "$corpus/setup-template.bin"
if [ -d tests/resources/fixtures/fuzz ]; then
  cp tests/resources/fixtures/fuzz/* "$corpus/" 2>/dev/null || true
fi

clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -I . \
  fuzz/resources_fuzzer.cpp src/platform/resources/*.cpp -o "$out/resources_fuzzer"

# libFuzzer stops itself after max_total_time; timeout is the backstop.
timeout --kill-after=30 $((seconds + 120)) "$out/resources_fuzzer" \
  -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$findings/" -print_final_stats=1 "$corpus"
