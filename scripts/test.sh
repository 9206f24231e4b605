#!/usr/bin/env bash
# Builds everything and runs every test: the Linux build, the Windows build
# (whose end-to-end test runs under Wine from the Linux test suite), the
# self-contained Linux folder (tested from the Linux test suite, label
# bundle), the run step with the test-only packages hidden (started from the
# Linux test suite, label run), and the Linux build again under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh test

cmake --preset default
cmake --build --preset default

bash packaging/windows/build.sh
bash packaging/linux-folder/build.sh

# The run step builds with none of the packages that only the tests need. It
# comes before the tests, which start setup through scripts/run.sh (tests/run)
# and so find this build up to date.
bash scripts/without-test-packages.sh bash -c '
  if [ -e /usr/include/gtest/gtest.h ] || pkg-config --exists libmspack; then
    echo "the test-only packages are not hidden" >&2
    exit 1
  fi
  exec bash scripts/run.sh --build-only'

ctest --preset default

cmake --preset asan
cmake --build --preset asan
# Not again: the tests of what the Linux suite ran from outside this build
# (the bench, the fuzz scripts, scripts/run.sh), which build their own.
ctest --preset asan -LE 'wine|package|signing|reproducible|bundle|release|fuzz|^run$' -E '^bench_short$'
