#!/usr/bin/env bash
# The README's ways to start setup from a checkout, run as a user runs them:
#
# - `bash scripts/run.sh --xvfb`: it says which virtual display setup runs on
#   and how to look at it; setup's backdrop and dialog come up there (the
#   command it prints takes a screenshot of the blue backdrop); Ctrl+C (an
#   interrupt to the whole process group, as a terminal sends it) ends setup
#   and the display together;
# - `xvfb-run -a bash scripts/run.sh`: setup comes up on xvfb-run's display,
#   and Ctrl+C ends it all;
# - `bash scripts/run.sh` without any display: it says how to get one, and
#   setup says so in one line and exits with -1 (255).
#
#   run_script_test.sh SOURCE_DIR
#
# scripts/run.sh builds with the preset `run` (build/run) unless that build
# is up to date; scripts/test.sh builds it before the test suite runs.
# Exits 77 (skipped) when a tool that the test needs is missing.
set -uo pipefail

source_dir=${1:?usage: run_script_test.sh SOURCE_DIR}
source "$(dirname "$0")/../checks.sh"

for tool in Xvfb xvfb-run xauth xdotool import convert identify setsid pgrep; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (Debian packages xvfb, xauth, xdotool, imagemagick)"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zor-run-test.XXXXXX")
session=""
cleanup() {
  [ -z "$session" ] || kill -KILL -- "-$session" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/home" "$work/tmp"
# Setup's drive C: and the payload folder that run.sh makes go into the
# test's folder.
export HOME=$work/home TMPDIR=$work/tmp
unset XDG_DATA_HOME XDG_RUNTIME_DIR DBUS_SESSION_BUS_ADDRESS

# waits SECONDS CONDITION...: true once the condition holds, false after
# SECONDS.
waits() {
  local seconds=$1
  shift
  local end=$((SECONDS + seconds))
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.2
  done
}

setup_pid() { pgrep -s "$session" -x zor-setup | head -n 1; }
# A variable of setup's environment.
setup_env() {
  local pid
  pid=$(setup_pid) && [ -n "$pid" ] && tr '\0' '\n' <"/proc/$pid/environ" | sed -n "s/^$1=//p"
}
# The display that setup runs on, and its authority file (xvfb-run's).
setup_display() { [ -n "$(setup_env DISPLAY)" ]; }
x() {
  if [ -n "$authority" ]; then DISPLAY=$display XAUTHORITY=$authority "$@"; else DISPLAY=$display "$@"; fi
}
# The backdrop and the dialog, both captioned "ZOR Setup", are shown.
two_windows() {
  [ "$(x xdotool search --onlyvisible --name '^ZOR Setup$' 2>/dev/null | wc -l)" -ge 2 ]
}
# The colour of a pixel of a screenshot: "R G B".
pixel() {
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" info:
}
# The backdrop's gradient at the screen's right edge: pure blue at the top,
# darker blue at the bottom.
gradient() {
  local shot=$1 width height r g b r2 g2 b2
  read -r width height <<<"$(identify -format '%w %h' "$shot")"
  read -r r g b <<<"$(pixel "$shot" $((width - 3)) 3)"
  read -r r2 g2 b2 <<<"$(pixel "$shot" $((width - 3)) $((height - 3)))"
  echo "  top right $r $g $b, bottom right $r2 $g2 $b2"
  [ "$r" -le 40 ] && [ "$g" -le 40 ] && [ "$b" -ge 200 ] && [ "$r2" -le 40 ] && [ "$g2" -le 40 ] &&
    [ "$b2" -le $((b - 100)) ]
}
session_gone() { ! pgrep -s "$session" >/dev/null; }
# No X server listens on the display any longer.
display_gone() { [ ! -e "/tmp/.X11-unix/X${display#:}" ]; }

# run_case NAME COMMAND...: starts the command in a session of its own, as a
# terminal's foreground job; checks that setup comes up on a display with
# its backdrop and dialog, then interrupts the session as Ctrl+C does and
# checks that setup and its display end.
run_case() {
  local name=$1 shot
  shift
  echo "$name"
  (cd "$source_dir" && exec setsid "$@" >"$work/$name.out" 2>"$work/$name.err" </dev/null) &
  session=$!
  # The first start builds build/run.
  if ! waits 1200 setup_display; then
    check "$name: starts setup" false
    tail -n 20 "$work/$name.out" "$work/$name.err"
    return
  fi
  display=$(setup_env DISPLAY) authority=$(setup_env XAUTHORITY)
  echo "  setup runs on $display"
  check "$name: setup shows its backdrop and dialog" waits 60 two_windows
  if [ "$name" = run-xvfb ]; then
    check "$name: says which display setup runs on" \
      grep -qF "setup runs on the virtual display $display," "$work/$name.out"
    # The command it prints to look at the display, writing into the test's
    # folder.
    local look
    look=$(grep -oE "DISPLAY=$display import -window root [^ ]+\.png" "$work/$name.out")
    check "$name: says how to look at the display" test -n "$look"
    shot=$work/$name.png
    [ -z "$look" ] || (eval "${look% *} $shot")
  else
    shot=$work/$name.png
    x import -window root "$shot"
  fi
  if [ -s "$shot" ]; then
    check "$name: the screen shows the backdrop's blue gradient" gradient "$shot"
  else
    check "$name: a screenshot of the display" false
  fi
  kill -INT -- "-$session"
  check "$name: Ctrl+C ends setup, the script and the display" waits 20 session_gone
  check "$name: the display is gone" display_gone
  kill -KILL -- "-$session" 2>/dev/null
  wait
  session=""
}

run_case run-xvfb bash scripts/run.sh --xvfb
run_case xvfb-run xvfb-run -a bash scripts/run.sh

echo "no display"
code=0
(cd "$source_dir" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM bash scripts/run.sh \
  >"$work/none.out" 2>"$work/none.err" </dev/null) || code=$?
check "without a display, run.sh ends with setup's 255 (it ended with $code)" test "$code" -eq 255
check "without a display, run.sh says how to start one" \
  grep -qxF "no display: start setup on a desktop, or on a virtual one with: bash scripts/run.sh --xvfb" "$work/none.err"
check "without a display, setup says so in one line, after that" \
  test "$(sed -n '/^no display: /,$p' "$work/none.err" | tail -n +2 | grep -c .)" -eq 1
check "without a display, run.sh reports setup's exit" grep -qx "zor-setup exited with 255" "$work/none.out"
[ "$failures" -eq 0 ] || { cat "$work"/*.err; exit 1; }
echo "scripts/run.sh: --xvfb, under xvfb-run and without a display ($(elapsed))"
