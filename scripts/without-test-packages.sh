#!/usr/bin/env bash
# Runs a command as if the packages that only the tests need were not
# installed (scripts/deps.sh list test-only), so that CI can show that the run
# step needs none of them.
#
#   scripts/without-test-packages.sh COMMAND [ARGUMENT...]
#
# See scripts/without-packages.sh.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
mapfile -t packages < <(bash "$here/deps.sh" list test-only | sed 's/:.*//')
exec bash "$here/without-packages.sh" "${packages[@]}" -- "$@"
