# Sourced by the Wine tests (run_wine_e2e.sh, run_wine_planting.sh): what
# they share.
#
#   wine_session_check_tools         skips (77) unless Wine, Xvfb and the tools are there;
#                                    picks the Wine loader ($WINE)
#   wine_session_builds NAME...      from $builds (ARCH:DIR...), the builds whose NAMEs
#                                    (paths under DIR) all exist and that Wine can run
#                                    here, into $present; the others are skipped and said so
#   wine_session_start NAME          a virtual display, the test's own prefix in $work with
#                                    one server, and a desktop held up by the driver
#                                    (zor-driver.exe of the first build); $work is removed
#                                    at the end, with every process started here ended
#   wine_run_with_driver FOLDER PROGRAM SETUP_LOG DRIVER_LOG SCRIPT [VARIABLE=VALUE...]
#                                    starts PROGRAM from FOLDER (with the variables
#                                    given), runs $driver_exe with SCRIPT and waits for
#                                    the program to end; sets setup_exit and driver_exit
#   appears FILE                     waits up to 20 seconds for the file to appear
#   windows_path PATH                the Windows path (drive Z:) of a Linux path
# and those of tests/checks.sh: skip, check, elapsed.

source "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"
xvfb_pid=""
holder_pid=""

windows_path() {
  echo "Z:$1" | tr / '\\'
}

appears() {
  for _ in $(seq 200); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

wine_run_with_driver() {
  local folder=$1 program=$2 setup_log=$3 driver_log=$4 script=$5 setup_pid
  shift 5
  (cd "$folder" && exec env "$@" timeout 90 "$WINE" "$program") >"$setup_log" 2>&1 </dev/null &
  setup_pid=$!
  timeout 90 "$WINE" "$driver_exe" "$script" >"$driver_log" 2>&1 </dev/null
  driver_exit=$?
  # Do not leave the program waiting for an answer: end this test's programs.
  [ "$driver_exit" -eq 0 ] || timeout 30 wineserver -k >/dev/null 2>&1
  wait "$setup_pid"
  setup_exit=$?
}

# Debian's `wine` runs Wine's 32-bit loader, which starts 64-bit programs as
# well. Where this machine cannot run 32-bit Linux programs at all (a kernel
# without 32-bit support, some sandboxes), the 64-bit loader runs the 64-bit
# programs alone; WINE32 says whether 32-bit Windows programs can run.
wine_session_check_tools() {
  local tool
  unset WINELOADER WINESERVER
  for tool in wine wineserver Xvfb timeout cmp; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (Debian packages: wine wine64 wine32:i386 xvfb)"
  done
  WINE=wine
  WINE32=yes
  if [ -d /usr/lib/wine ] && [ ! -x /usr/lib/wine/wine ]; then
    # Debian's layout: the 32-bit loader comes with wine32:i386.
    WINE32="no: Wine's 32-bit support is not installed (Debian package wine32:i386)"
  elif ! wine --version >/dev/null 2>&1; then
    [ -x /usr/lib/wine/wine64 ] && /usr/lib/wine/wine64 --version >/dev/null 2>&1 ||
      skip "Wine does not start here: $(wine --version 2>&1 | head -n 1)"
    WINE=/usr/lib/wine/wine64
    export WINELOADER=$WINE
    WINE32="no: this machine cannot run Wine's 32-bit loader ($(wine --version 2>&1 | head -n 1))"
  fi
}

wine_session_builds() {
  local build dir missing file
  present=()
  for build in "${builds[@]}"; do
    dir=${build#*:}
    missing=""
    for file in "$@"; do
      [ -f "$dir/$file" ] || missing="$missing $file"
    done
    if [ -n "$missing" ]; then
      echo "SKIPPED ${build%%:*}: missing in $dir:$missing (build it with packaging/windows/build.sh)"
    elif [ "${build%%:*}" = x86 ] && [ "$WINE32" != yes ]; then
      echo "SKIPPED x86: ${WINE32#no: }"
    else
      present+=("$build")
    fi
  done
}

wine_session_cleanup() {
  # Wine first (its programs use the display), then the display. The server
  # and every program in it are this test's own: the prefix is.
  if [ -d "${WINEPREFIX:-}" ]; then
    timeout 30 wineserver -k >/dev/null 2>&1
    timeout 30 wineserver -w >/dev/null 2>&1
  fi
  if [ -n "$holder_pid" ]; then
    kill "$holder_pid" 2>/dev/null
    wait "$holder_pid" 2>/dev/null
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$work"
}

wine_session_start() {
  local driver=$1
  export WINEPREFIX=$work/prefix
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEARCH=win64
  # Wine reads Linux file names and command lines in the locale's character
  # set: UTF-8, so that names outside the Windows code page pass both ways.
  # This locale's Windows code page is 1252 (Western European).
  export LC_ALL=C.UTF-8
  unset LANGUAGE
  trap wine_session_cleanup EXIT
  trap 'exit 1' INT TERM

  # Xvfb picks a free display and writes its number once it accepts clients.
  timeout 600 Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 </dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do
    grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  local display
  display=$(head -n 1 "$work/display" 2>/dev/null)
  [[ $display =~ ^[0-9]+$ ]] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
  export DISPLAY=:$display

  # One server, started before the prefix is made, serves every case: its
  # system processes then stay up between cases instead of starting anew for
  # each program. Its persistence is bounded, so that it ends by itself even
  # if the test is killed before its cleanup.
  mkdir -p "$WINEPREFIX"
  timeout 30 wineserver -p30 >"$work/wineserver.log" 2>&1 </dev/null
  # Wine's desktop process ends once no program uses the desktop, and
  # programs that start together then race to bring it back (one of them
  # waits ten seconds). One program keeps it in use for the whole test. Being
  # the first program in the new prefix, it also has Wine set the prefix up
  # first.
  timeout 300 "$WINE" "$driver" "hold-desktop 280000" >"$work/desktop.log" 2>&1 </dev/null &
  holder_pid=$!
  for _ in $(seq 1800); do
    grep -q 'desktop ready' "$work/desktop.log" && break
    kill -0 "$holder_pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -q 'desktop ready' "$work/desktop.log" || {
    echo "FAIL: the Wine prefix or desktop did not come up"; cat "$work/desktop.log"; exit 1
  }
  # There is no window manager on the virtual display: Wine's X11 driver
  # would wait for one (two seconds) each time a window closes. Unmanaged
  # windows need none.
  if ! timeout 60 "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >"$work/reg.log" 2>&1 \
    </dev/null; then
    echo "FAIL: could not configure Wine's X11 driver"; cat "$work/reg.log"; exit 1
  fi
  drive_c=$WINEPREFIX/drive_c
  echo "prefix ready after $(elapsed)"
}
