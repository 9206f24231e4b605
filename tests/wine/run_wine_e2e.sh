#!/usr/bin/env bash
# End-to-end test of the Windows setup program (zor-setup.exe) under Wine, on a
# virtual display, driven from inside Wine by zor-driver.exe: the 64-bit and
# the 32-bit build, one after the other, in one 64-bit Wine prefix (the 32-bit
# program runs there as on 64-bit Windows, through Wine's 32-bit support).
#
#   run_wine_e2e.sh --build=x64:DIR [--build=x86:DIR] --packer=PATH [--screenshots=DIR]
#
# DIR is the build folder of a Windows build (mingw or mingw32 preset:
# zor-setup.exe, the stand-in ZOR.exe with its help files, zor-driver.exe);
# PATH is the payload packer (zor-pack INPUT OUTPUT). With --screenshots, the
# first build's 192-DPI case saves the screen with the dialog, then with the
# Cancel question over it, into DIR as windows-192dpi.png and
# windows-192dpi-box.png (docs/ keeps them). A build whose files are missing, and the 32-bit build where the
# kernel runs no 32-bit programs, are skipped (and said so); exits
# 77 (skipped) when Wine, Xvfb, the packer or every build is missing, 0 when
# every case passes, 1 otherwise.
#
# Cases, for each build, in the same prefix:
#   a) default folder, create it: the payload is installed and ZOR.exe starts
#      there; the backdrop, the dialog and the message box are laid out with
#      nothing clipped
#   b) a folder whose parent is missing: the creation fails and is reported
#   c) a payload without ZOR.hl_: the copy failure is reported, ZOR.exe stays, nothing starts
#   d) Cancel, No (the dialog stays), Cancel, Yes: nothing is written
#   f) a folder text longer than the read can take: refused as a folder that
#      cannot be created, nothing asked or created
# Then at 192 DPI (the prefix's LogPixels), for each build:
#   e) the backdrop, the dialog and the Cancel question are laid out with
#      nothing clipped, the dialog and its font at about twice their size at
#      96 DPI, the backdrop's credit line grown as much as the dialog; Yes
#      ends setup
#   g) the same backdrop from a program that finds no GetDpiForWindow in
#      user32, as before Windows 10 1607 (zor-setup-without-dpi-function.exe)
set -uo pipefail

builds=()
packer=""
screenshots=""
for argument in "$@"; do
  case $argument in
    # The cases run programs from other folders: paths are made absolute.
    --build=x64:* | --build=x86:*)
      build=${argument#--build=}
      builds+=("${build%%:*}:$(realpath -m "${build#*:}")")
      ;;
    --packer=*) packer=${argument#*=} ;;
    --screenshots=*) screenshots=${argument#*=} ;;
    *) echo "usage: $0 --build=x64|x86:DIR... --packer=PATH [--screenshots=DIR]" >&2; exit 2 ;;
  esac
done

[ -z "$packer" ] || packer=$(realpath -m "$packer")
[ -z "$screenshots" ] || screenshots=$(realpath -m "$screenshots")

source "$(dirname "$0")/wine_session.sh"
source "$(dirname "$0")/setup_cases.sh"
wine_session_check_tools
[ -n "$packer" ] && [ -x "$packer" ] || skip "the payload packer (zor-pack) is not built: '${packer}'"
[ ${#builds[@]} -gt 0 ] || skip "no Windows build given"
if [ -n "$screenshots" ]; then
  command -v import >/dev/null || skip "import is not installed (Debian package: imagemagick)"
fi

# The builds whose files are all there; the others are skipped.
wine_session_builds src/zor-setup.exe tests/windows/zor-driver.exe tests/windows/zor-setup-without-dpi-function.exe \
  demo/windows/ZOR.exe demo/windows/ZOR.hlp demo/windows/ZOR.cnt
[ ${#present[@]} -gt 0 ] || skip "no Windows build is complete"
for build in "${present[@]}"; do
  echo "${build%%:*}: zor-setup.exe $(stat -c %s "${build#*:}/src/zor-setup.exe") bytes"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zor-wine-e2e.XXXXXX")
wine_session_start "${present[0]#*:}/tests/windows/zor-driver.exe"

# A layout figure from a case's driver log: layout_figure CASE WHAT FIELD
# prints e.g. the width of "client 259x204" (FIELD width|height) or the font
# height (FIELD font) of the dialog or box layout line, or the height of the
# credit line's white text (WHAT credit, FIELD height).
layout_figure() {
  local line
  if [ "$2" = credit ]; then
    sed -n 's/^driver: credit line: white [0-9]*x\([0-9]*\) .*/\1/p' "$work/driver-$1.log" | head -n 1
    return
  fi
  line=$(grep -m1 "^driver: $2 layout:" "$work/driver-$1.log")
  case $3 in
    width) sed -n 's/.* client \([0-9]*\)x[0-9]*,.*/\1/p' <<<"$line" ;;
    height) sed -n 's/.* client [0-9]*x\([0-9]*\),.*/\1/p' <<<"$line" ;;
    font) sed -n 's/.* font height \([0-9]*\),.*/\1/p' <<<"$line" ;;
  esac
}

# grown_alike SMALL LARGE SMALL2 LARGE2: LARGE/SMALL is within 15 % of
# LARGE2/SMALL2 (the credit line against the dialog).
grown_alike() {
  local small=$1 large=$2 small2=$3 large2=$4
  if [ -n "$small" ] && [ -n "$large" ] && [ -n "$small2" ] && [ -n "$large2" ] && [ "$small" -gt 0 ] &&
    [ "$small2" -gt 0 ]; then
    # large/small within [0.85, 1.15] x large2/small2, in whole numbers.
    local left=$((100 * large * small2)) right=$((large2 * small))
    [ "$left" -ge $((85 * right)) ] && [ "$left" -le $((115 * right)) ] && return 0
  fi
  echo "  $small to $large has not grown as $small2 to $large2 (within 15 %)"
  return 1
}

# About twice: larger / smaller between 1.7 and 2.3.
about_twice() {
  local small=$1 large=$2
  [ -n "$small" ] && [ -n "$large" ] && [ "$small" -gt 0 ] &&
    [ $((10 * large)) -ge $((17 * small)) ] && [ $((10 * large)) -le $((23 * small)) ] && return 0
  echo "  $large is not about twice $small"
  return 1
}

# The program runs on a bare Windows: it may need the system's DLLs only.
system_dlls_only() {
  local imports
  imports=$(objdump -p "$setup_exe" | sed -n 's/^\s*DLL Name: //p' | tr '[:upper:]' '[:lower:]')
  echo "  imports: $(echo $imports)"
  [ -n "$imports" ] && ! echo "$imports" | grep -qvxE 'kernel32\.dll|user32\.dll|gdi32\.dll|shell32\.dll|ole32\.dll|lz32\.dll|msvcrt\.dll'
}

# The cases at the prefix's first resolution (96 DPI) for the current build.
run_cases() {
  echo "--- $arch: $setup_exe"
  if command -v objdump >/dev/null; then
    check "zor-setup.exe imports system DLLs only" system_dlls_only
  fi
  # The previous build's install is not this one's.
  rm -rf "$drive_c/Program Files/ZOR" "$drive_c/Partial"

  # a) the default folder, created on Yes
  local installed="$drive_c/Program Files/ZOR"
  check "the default folder does not exist yet" test ! -e "$installed"
  run_case a "$payload" "wait-dialog; check-backdrop; check-dialog-layout; expect-folder \"C:\\Program Files\\ZOR\\\";
    click 1004; check-box-layout \"ZOR Setup\" \"$FOLDER_QUESTION\"; expect-box \"ZOR Setup\" \"$FOLDER_QUESTION\" yes;
    wait-closed"
  check "the driver passed" test "$driver_exit" -eq 0
  check "setup exited with 0" test "$setup_exit" -eq 0
  local file
  for file in ZOR.exe ZOR.hlp ZOR.cnt; do
    check "$file installed with its original bytes" cmp "$originals/$file" "$installed/$file"
  done
  check "ZOR.exe started and left its marker" appears "$installed/zor-started.txt"
  local expected_marker marker
  expected_marker=$(printf 'C:\\Program Files\\ZOR\\ZOR.exe\nC:\\Program Files\\ZOR\n')
  marker=$(cat "$installed/zor-started.txt" 2>/dev/null)
  check "ZOR.exe ran from the install folder, with it as current directory" test "$marker" = "$expected_marker"
  [ "$marker" = "$expected_marker" ] || printf '  marker holds:\n%s\n' "$marker"
  check "the folder holds the three files and the marker only" \
    holds_exactly "$installed" ZOR.exe ZOR.hlp ZOR.cnt zor-started.txt

  # b) a folder whose parent does not exist
  local before
  before=$(snapshot)
  run_case b "$payload" "wait-dialog; set-folder \"C:\\Missing\\Deeper\\\"; expect-folder \"C:\\Missing\\Deeper\\\";
    click 1004; expect-box \"ZOR Setup\" \"$FOLDER_QUESTION\" yes; expect-box \"ZOR Setup\" \"$FOLDER_ERROR\" ok;
    wait-closed"
  check "the driver passed" test "$driver_exit" -eq 0
  check "setup exited with 0" test "$setup_exit" -eq 0
  check "no folder was created" test ! -e "$drive_c/Missing"
  check "nothing was written to drive C" test "$(snapshot)" = "$before"

  # c) the help file is missing from the payload
  local partial="$drive_c/Partial"
  run_case c "$partial_payload" "wait-dialog; set-folder \"C:\\Partial\"; click 1004;
    expect-box \"ZOR Setup\" \"$FOLDER_QUESTION\" yes; expect-box \"ZOR Setup Error\" \"$COPY_FAILURE\" ok;
    wait-closed"
  check "the driver passed" test "$driver_exit" -eq 0
  check "setup exited with 0" test "$setup_exit" -eq 0
  check "ZOR.exe was expanded and kept" cmp "$originals/ZOR.exe" "$partial/ZOR.exe"
  # A started ZOR.exe would leave its marker within moments of setup's end.
  sleep 2
  check "nothing else is in the folder, and ZOR.exe was not started" holds_exactly "$partial" ZOR.exe
  check "nothing was written to the payload folder" holds_exactly "$partial_payload" ZOR.ex_ ZOR.cn_

  # d) Cancel, No, then Cancel, Yes
  before=$(snapshot)
  run_case d "$payload" "wait-dialog; click 1006; expect-box \"ZOR Setup\" \"$CANCEL_QUESTION\" no;
    expect-no-box 500; expect-folder \"C:\\Program Files\\ZOR\\\";
    click 1006; expect-box \"ZOR Setup\" \"$CANCEL_QUESTION\" yes; wait-closed"
  check "the driver passed" test "$driver_exit" -eq 0
  check "setup exited with 0" test "$setup_exit" -eq 0
  check "nothing was written to drive C" test "$(snapshot)" = "$before"
  check "nothing was written to the payload folder" holds_exactly "$payload" ZOR.ex_ ZOR.hl_ ZOR.cn_

  # f) a folder text of 309 characters, longer than the read can take: the
  # first 259 would name a folder inside one that exists. It is refused as a
  # folder that cannot be created; nothing is asked or created.
  local existing tail long_text
  existing=$(printf 'a%.0s' $(seq 200))
  tail=$(printf 'b%.0s' $(seq 100))
  long_text="C:\\Long\\$existing\\$tail"
  rm -rf "$drive_c/Long"
  mkdir -p "$drive_c/Long/$existing"
  before=$(snapshot)
  run_case f "$payload" "wait-dialog; set-folder \"$long_text\"; click 1004;
    expect-box \"ZOR Setup\" \"$FOLDER_ERROR\" ok; wait-closed"
  check "the driver passed" test "$driver_exit" -eq 0
  check "setup exited with 0" test "$setup_exit" -eq 0
  check "nothing was created or written on drive C" test "$(snapshot)" = "$before"
  rm -rf "$drive_c/Long"
}

# e) at 192 DPI: the layout, against case a's at 96 DPI; with a screenshot
# when asked for (the first build only).
run_high_dpi_case() {
  local dialog_shot="" box_shot="" watcher=""
  if [ -n "$screenshots" ] && [ "$arch" = "${present[0]%%:*}" ]; then
    # At each shot the driver makes a flag file (it sees the Linux file
    # system as drive Z:) and waits until the screenshot has removed it.
    dialog_shot="raise-dialog; pause \"$(windows_path "$work/shot-dialog")\";"
    box_shot="pause \"$(windows_path "$work/shot-box")\";"
    (
      for shot in dialog box; do
        for _ in $(seq 600); do
          [ -e "$work/shot-$shot" ] && break
          sleep 0.1
        done
        [ -e "$work/shot-$shot" ] || break
        import -window root "$(shot_file $shot)" 2>>"$work/import.log"
        rm -f "$work/shot-$shot"
      done
    ) &
    watcher=$!
  fi
  local before
  before=$(snapshot)
  run_case e "$payload" "wait-dialog; check-backdrop; check-dialog-layout; $dialog_shot click 1006;
    check-box-layout \"ZOR Setup\" \"$CANCEL_QUESTION\"; $box_shot
    expect-box \"ZOR Setup\" \"$CANCEL_QUESTION\" yes; wait-closed"
  check "the driver passed" test "$driver_exit" -eq 0
  check "setup exited with 0" test "$setup_exit" -eq 0
  check "nothing was written to drive C" test "$(snapshot)" = "$before"
  check "the display is at 192 DPI" grep -q '^driver: dialog layout: .*, 192 dpi' "$work/driver-$arch-e.log"
  local what
  for what in "dialog width" "dialog height" "dialog font" "box font"; do
    check "the $what is about twice that at 96 DPI" about_twice \
      "$(layout_figure "$arch-a" ${what% *} ${what#* })" "$(layout_figure "$arch-e" ${what% *} ${what#* })"
  done
  check "the credit line has grown as the dialog has" grown_alike \
    "$(layout_figure "$arch-a" credit height)" "$(layout_figure "$arch-e" credit height)" \
    "$(layout_figure "$arch-a" dialog height)" "$(layout_figure "$arch-e" dialog height)"

  # g) a Windows whose user32 has no GetDpiForWindow: the same backdrop
  run_case g "$payload" "wait-dialog; check-backdrop; click 1006;
    expect-box \"ZOR Setup\" \"$CANCEL_QUESTION\" yes; wait-closed" \
    "$(dirname "$setup_exe")/../tests/windows/zor-setup-without-dpi-function.exe"
  check "the driver passed" test "$driver_exit" -eq 0
  check "setup exited with 0" test "$setup_exit" -eq 0
  check "without GetDpiForWindow, the credit line is as large" test \
    "$(layout_figure "$arch-g" credit height)" = "$(layout_figure "$arch-e" credit height)"
  if [ -n "$watcher" ]; then
    wait "$watcher"
    check "the screenshots were saved: $(shot_file dialog) $(shot_file box)" \
      test -s "$(shot_file dialog)" -a -s "$(shot_file box)"
  fi
}

shot_file() {
  case $1 in
    dialog) echo "$screenshots/windows-192dpi.png" ;;
    box) echo "$screenshots/windows-192dpi-box.png" ;;
  esac
}

for build in "${present[@]}"; do
  use_build "$build"
  run_cases
done

# Twice the resolution for the programs started from now on.
if ! timeout 60 "$WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 192 /f \
  >"$work/reg.log" 2>&1 </dev/null; then
  echo "FAIL: could not set the resolution to 192 DPI"; cat "$work/reg.log"; exit 1
fi
for build in "${present[@]}"; do
  use_build "$build"
  run_high_dpi_case
done

finish_cases
