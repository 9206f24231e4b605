#!/usr/bin/env bash
# Builds the setup program and the demo payload (only what running needs, no
# tests), then starts setup from a fresh folder that holds the payload, as a
# user would.
#
#   scripts/run.sh               on this session's desktop (X11 or Wayland)
#   scripts/run.sh --xvfb        on a virtual X display of its own, for a
#                                machine without a desktop; Ctrl+C ends it
#   scripts/run.sh --build-only  builds, then says where the payload is
#
# Installs the Debian packages it needs (scripts/deps.sh, as root).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

mode=desktop
case "${1:-}" in
  "") ;;
  --xvfb) mode=xvfb ;;
  --build-only) mode=build ;;
  *) echo "usage: $0 [--xvfb | --build-only]" >&2; exit 2 ;;
esac

if [ "$mode" = xvfb ]; then bash scripts/deps.sh run-xvfb; else bash scripts/deps.sh run; fi

cmake --preset run
cmake --build --preset run
program="$root/build/run/src/zor-setup"

folder=$(mktemp -d "${TMPDIR:-/tmp}/zor-payload.XXXXXX")
cp build/run/demo-payload/ZOR.ex_ build/run/demo-payload/ZOR.hl_ build/run/demo-payload/ZOR.cn_ "$folder"
echo "payload in $folder"

if [ "$mode" = build ]; then
  echo "to start setup: cd $folder && $program"
  exit 0
fi

if [ "$mode" = xvfb ]; then
  # Xvfb picks a free display number and writes it once it is ready.
  numberfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$numberfile" 2>/dev/null &
  xvfb_pid=$!
  trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -f "$numberfile"' EXIT
  for _ in $(seq 100); do
    [ -s "$numberfile" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.1
  done
  number=$(cat "$numberfile")
  [ -n "$number" ] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$number"
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM
  cat <<EOF
setup runs on the virtual display $DISPLAY, which nobody sees. To look at it:
    DISPLAY=$DISPLAY import -window root /tmp/zor-setup.png    (then open /tmp/zor-setup.png)
To end it: press Ctrl+C here (setup and its display end together).
EOF
elif [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "no display: start setup on a desktop, or on a virtual one with: bash scripts/run.sh --xvfb" >&2
fi

cd "$folder"
set +e
"$program"
code=$?
set -e
echo "zor-setup exited with $code"
exit $code
