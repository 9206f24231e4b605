#!/usr/bin/env bash
# tests/accessibility/dump_tree.py, the README's way to print setup's tree as
# a screen reader reads it, runs through: it prints the tree at start and with
# each kind of box up, each with the dialog's buttons and the focused object,
# and setup ends with 0.
#
#   run_dump_tree.sh PYTHON SETUP_PROGRAM PAYLOAD_FOLDER
#
# PYTHON is the system's python3, which has the GObject bindings.
#
# Exits 77 (skipped) where the accessibility tests skip (no python3-gi, the
# AT-SPI typelib, Xvfb or dbus-daemon).
set -uo pipefail

usage="usage: run_dump_tree.sh PYTHON SETUP_PROGRAM PAYLOAD_FOLDER"
python=${1:?$usage}
setup=${2:?$usage}
payload=${3:?$usage}
here=$(dirname "$0")
source "$here/../checks.sh"

"$python" -c 'import gi; gi.require_version("Atspi", "2.0"); from gi.repository import Atspi' 2>/dev/null ||
  skip "python3-gi or the AT-SPI typelib is not installed (packages python3-gi, gir1.2-atspi-2.0)"
for tool in Xvfb dbus-daemon; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (packages xvfb, dbus-daemon)"
done

out=$(mktemp "${TMPDIR:-/tmp}/zor-dump-tree.XXXXXX")
trap 'rm -f "$out"' EXIT
PYTHONDONTWRITEBYTECODE=1 "$python" "$here/dump_tree.py" --desktop x11 "$setup" "$payload" >"$out" 2>&1
code=$?
cat "$out"
check "dump_tree.py ends with 0 (it ended with $code)" test "$code" -eq 0
# The steps, in order, and setup's end.
steps=$(sed -n 's/^== //p' "$out" | tr '\n' ';')
check "it prints each step" test "$steps" = \
  "at start;the cancel question;after No;the folder picker;after the picker;the create-folder question;the error box;"
check "setup ends with 0" grep -qx "setup ended with 0" "$out"
check "each step names what has the focus" test "$(grep -c '^focused: ' "$out")" -eq 7
check "the tree at start holds the dialog's buttons" \
  bash -c 'sed -n "/^== at start/,/^== /p" "$1" | grep -q "Continue" && sed -n "/^== at start/,/^== /p" "$1" | grep -q "Browse..."' _ "$out"

[ "$failures" -eq 0 ] || exit 1
echo "dump_tree.py: every step printed ($(elapsed))"
