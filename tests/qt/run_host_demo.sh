#!/usr/bin/env bash
# host-demo (src/platform/qt/demo) on a display of the test's own (Xvfb), as
# a user runs it: its window is painted through GDI in the four colours of
# its bands, its dialog comes up from its template, Hello shows a message
# box that Enter closes, and Quit ends the demo with 0.
#
#   run_host_demo.sh HOST_DEMO
#
# Exits 77 (skipped) when Xvfb, xdotool or ImageMagick is missing.
set -uo pipefail

demo=$(realpath "${1:?usage: run_host_demo.sh HOST_DEMO}")
source "$(dirname "$0")/../checks.sh"

for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (Debian packages xvfb, xdotool, imagemagick)"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zor-host-demo.XXXXXX")
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
pids+=($!)
waits() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.2
  done
}
waits 30 test -s "$work/display" || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=:$(cat "$work/display")
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
export HOME=$work

(cd "$work" && exec "$demo") 2>"$work/demo.err" &
demo_pid=$!
pids+=("$demo_pid")

# The demo's windows, all captioned "Qt host demo", largest first: "ID X Y W H".
windows() {
  local id
  for id in $(xdotool search --onlyvisible --name '^Qt host demo$' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    echo "$WINDOW $X $Y $WIDTH $HEIGHT"
  done | sort -k4,4nr -k5,5nr
}
count() { [ "$(windows | wc -l)" -eq "$1" ]; }
pixel() {
  convert "$work/screen.png" -format "%[fx:int(255*p{$1,$2}.r)] %[fx:int(255*p{$1,$2}.g)] %[fx:int(255*p{$1,$2}.b)]" info:
}
# near R G B X Y: the pixel at X,Y is within 40 of the colour in each channel.
near() {
  local r g b
  read -r r g b <<<"$(pixel "$4" "$5")"
  [ $((r > $1 ? r - $1 : $1 - r)) -le 40 ] && [ $((g > $2 ? g - $2 : $2 - g)) -le 40 ] &&
    [ $((b > $3 ? b - $3 : $3 - b)) -le 40 ]
}

if ! waits 30 count 2; then
  echo "FAIL: the demo's window and dialog did not come up; its windows: $(windows | tr '\n' ';')"
  cat "$work/demo.err"
  exit 1
fi
read -r main wx wy ww wh < <(windows | sed -n 1p)
read -r dialog dx dy dw dh < <(windows | sed -n 2p)
echo "window ${ww}x${wh} at $wx,$wy; dialog ${dw}x${dh} at $dx,$dy"
check "the dialog lies within the window" test "$dx" -ge "$wx" -a "$dy" -ge "$wy" -a \
  $((dx + dw)) -le $((wx + ww)) -a $((dy + dh)) -le $((wy + wh))

# The bands: 16 pixels each from the top, red, orange, green and blue in
# turn; sampled at the window's right edge, clear of the text, the diagonal
# line and the dialog.
sleep 0.5
import -window root "$work/screen.png"
x=$((wx + ww - 4))
colours=("200 30 30" "230 150 20" "40 160 60" "30 90 200")
for band in 4 5 6 7; do
  check "band $band is painted in its colour (${colours[band % 4]})" \
    near ${colours[band % 4]} "$x" $((wy + 16 * band + 8))
done

# A point of the dialog template (dialog units of its 180 x 92) on screen.
click() {
  xdotool mousemove --sync $((dx + dw * $1 / 180)) $((dy + dh * $2 / 92)) click 1
}
click 32 77 # Hello
check "Hello shows a message box" waits 20 count 3
box=$(windows | awk -v m="$main" -v d="$dialog" '$1 != m && $1 != d { print $1 }' | head -n 1)
[ -z "$box" ] || xdotool windowfocus --sync "$box" key Return
check "Enter closes the box" waits 20 count 2
click 148 77 # Quit
if waits 20 bash -c "! kill -0 $demo_pid 2>/dev/null"; then
  wait "$demo_pid"
  code=$?
  check "Quit ends the demo with 0 (it ended with $code)" test "$code" -eq 0
else
  check "Quit ends the demo" false
fi

[ "$failures" -eq 0 ] || { cat "$work/demo.err"; exit 1; }
echo "host-demo: painted, its dialog, a message box and Quit ($(elapsed))"
