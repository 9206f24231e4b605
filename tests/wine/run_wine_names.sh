#!/usr/bin/env bash
# Folder names outside the code page, under Wine: the folder that a user types
# (set as Unicode, as typing does) or starts setup from is the folder setup
# uses, never a look-alike that the code page's best fit makes of it.
#
#   run_wine_names.sh --build=x64:DIR [--build=x86:DIR] --packer=PATH
#
# DIR is the build folder of a Windows build (mingw or mingw32 preset); PATH is
# the payload packer. The session's code page is 1252. For each build:
#   - the conversion behind the program's ANSI calls, case by case
#     (ansi-test.exe);
#   - zor-setup.exe, whose manifest asks for the UTF-8 code page, installs
#     each folder exactly as typed and starts ZOR.exe there: C:\Müller ZOR\,
#     C:\Ĉefo\ (not C:\Cefo\), C:\ＺＯＲ\ (not C:\ZOR\), C:\a＼b\ beside an
#     existing C:\a (not C:\a\b\), C:\日本語\; and the payload of the folder it
#     is started from, C:\Ĉefo setup\, beside a C:\Cefo setup\ with another
#     payload; a folder text of 90 CJK characters (273 bytes in UTF-8) is
#     refused as a folder that cannot be created;
#   - zor-setup-ansi-code-page.exe, the same program without the manifest's
#     code page, as on a Windows before 10 1903: C:\Müller ZOR\ is installed
#     exactly; every other folder text is refused with the box for a folder
#     that cannot be created, and the start from C:\Ĉefo setup\ with the box
#     for files that cannot be copied, before anything is asked; nothing is
#     made anywhere.
# The 32-bit build is skipped, and said so, where the kernel runs no 32-bit
# programs. Exits 77 (skipped) when Wine, Xvfb, the packer or every build is
# missing, 0 when every case passes, 1 otherwise.
set -uo pipefail

builds=()
packer=""
for argument in "$@"; do
  case $argument in
    --build=x64:* | --build=x86:*)
      build=${argument#--build=}
      builds+=("${build%%:*}:$(realpath -m "${build#*:}")")
      ;;
    --packer=*) packer=$(realpath -m "${argument#*=}") ;;
    *) echo "usage: $0 --build=x64|x86:DIR... --packer=PATH" >&2; exit 2 ;;
  esac
done

source "$(dirname "$0")/wine_session.sh"
source "$(dirname "$0")/setup_cases.sh"
wine_session_check_tools
[ -n "$packer" ] && [ -x "$packer" ] || skip "the payload packer (zor-pack) is not built: '${packer}'"
[ ${#builds[@]} -gt 0 ] || skip "no Windows build given"
wine_session_builds src/zor-setup.exe tests/windows/zor-setup-ansi-code-page.exe tests/windows/zor-driver.exe \
  tests/windows/ansi-test.exe demo/windows/ZOR.exe demo/windows/ZOR.hlp demo/windows/ZOR.cnt
[ ${#present[@]} -gt 0 ] || skip "no Windows build is complete"

work=$(mktemp -d "${TMPDIR:-/tmp}/zor-wine-names.XXXXXX")
wine_session_start "${present[0]#*:}/tests/windows/zor-driver.exe"

# Nothing was removed from drive C: since the snapshot BEFORE, and what was
# added lies in FOLDER (or is FOLDER).
made_only_in() {
  local before=$1 folder=$2 added removed
  added=$(comm -13 <(echo "$before") <(snapshot) | grep -vxF "$folder" | grep -vF "$folder/")
  removed=$(comm -23 <(echo "$before") <(snapshot))
  [ -z "$added$removed" ] && return 0
  [ -z "$added" ] || echo "  made elsewhere: $(echo $added)"
  [ -z "$removed" ] || echo "  removed: $(echo $removed)"
  return 1
}

# installs NAME TEXT FOLDER FROM: the program, started from FROM, installs
# into FOLDER (a Linux path under drive C:) the folder text TEXT, created on
# Yes, and starts ZOR.exe there; nothing else is made on drive C:.
installs() {
  local name=$1 text=$2 folder=$3 from=$4 before file marker expected
  rm -rf "$folder"
  before=$(snapshot)
  run_case "$name" "$from" "wait-dialog; set-folder \"$text\"; expect-folder \"$text\"; click 1004;
    expect-box \"ZOR Setup\" \"$FOLDER_QUESTION\" yes; wait-closed" "$program"
  check "the driver passed" test "$driver_exit" -eq 0
  check "setup exited with 0" test "$setup_exit" -eq 0
  for file in ZOR.exe ZOR.hlp ZOR.cnt; do
    check "$file installed in $folder with its original bytes" cmp "$originals/$file" "$folder/$file"
  done
  check "ZOR.exe started and left its marker" appears "$folder/zor-started.txt"
  expected=$(printf '%sZOR.exe\n%s\n' "$text" "${text%\\}")
  marker=$(cat "$folder/zor-started.txt" 2>/dev/null)
  check "ZOR.exe ran from $text" test "$marker" = "$expected"
  [ "$marker" = "$expected" ] || printf '  marker holds:\n%s\n' "$marker"
  check "the folder holds the three files and the marker only" \
    holds_exactly "$folder" ZOR.exe ZOR.hlp ZOR.cnt zor-started.txt
  check "nothing was made on drive C: but that folder" made_only_in "$before" "$folder"
  rm -rf "$folder"
}

# refused NAME TEXT CAPTION BOX FROM: the program, started from FROM, answers
# the folder text TEXT with the box CAPTION: BOX alone, and nothing is made
# or written on drive C:.
refused() {
  local name=$1 text=$2 caption=$3 box=$4 from=$5 before
  before=$(snapshot)
  run_case "$name" "$from" "wait-dialog; set-folder \"$text\"; expect-folder \"$text\"; click 1004;
    expect-box \"$caption\" \"$box\" ok; wait-closed" "$program"
  check "the driver passed" test "$driver_exit" -eq 0
  check "setup exited with 0" test "$setup_exit" -eq 0
  check "nothing was made or written on drive C:" test "$(snapshot)" = "$before"
}

# The payload folders: one whose name code page 1252 lacks, and beside it its
# look-alike, with a payload whose help file differs.
prepare_payload_folders() {
  outside="$drive_c/Ĉefo setup"
  lookalike="$drive_c/Cefo setup"
  rm -rf "$outside" "$lookalike"
  mkdir -p "$outside" "$lookalike"
  cp "$payload"/ZOR.* "$outside/"
  cp "$payload/ZOR.ex_" "$payload/ZOR.cn_" "$lookalike/"
  printf 'the look-alike folder'"'"'s help\n' >"$work/$arch/ZOR.hlp"
  "$packer" "$work/$arch/ZOR.hlp" "$lookalike/ZOR.hl_" >"$work/pack.log" 2>&1 ||
    { echo "FAIL: the packer failed"; cat "$work/pack.log"; exit 1; }
}

long_cjk="C:\\$(printf '日%.0s' $(seq 90))\\"

for build in "${present[@]}"; do
  use_build "$build"
  dir=${build#*:}
  echo "--- $arch: the ANSI calls and their conversion"
  "$WINE" "$dir/tests/windows/ansi-test.exe" >"$work/ansi-$arch.log" 2>&1 </dev/null
  conversion_exit=$?
  grep -vE '^ok: ' "$work/ansi-$arch.log" | sed 's/^/  /'
  check "every case of the calls and their conversion passed" test "$conversion_exit" -eq 0
  prepare_payload_folders
  mkdir -p "$drive_c/a"

  echo "--- $arch: the UTF-8 code page ($dir/src/zor-setup.exe)"
  program=$dir/src/zor-setup.exe
  installs utf8-mueller 'C:\Müller ZOR\' "$drive_c/Müller ZOR" "$payload"
  installs utf8-best-fit-letter 'C:\Ĉefo\' "$drive_c/Ĉefo" "$payload"
  installs utf8-fullwidth-letters 'C:\ＺＯＲ\' "$drive_c/ＺＯＲ" "$payload"
  installs utf8-fullwidth-separator 'C:\a＼b\' "$drive_c/a＼b" "$payload"
  installs utf8-cjk 'C:\日本語\' "$drive_c/日本語" "$payload"
  installs utf8-started-from-outside-the-code-page 'C:\Program Files\ZOR\' "$drive_c/Program Files/ZOR" "$outside"
  refused utf8-too-long-in-utf8 "$long_cjk" "ZOR Setup" "$FOLDER_ERROR" "$payload"

  echo "--- $arch: the system's code page ($dir/tests/windows/zor-setup-ansi-code-page.exe)"
  program=$dir/tests/windows/zor-setup-ansi-code-page.exe
  installs ansi-mueller 'C:\Müller ZOR\' "$drive_c/Müller ZOR" "$payload"
  refused ansi-best-fit-letter 'C:\Ĉefo\' "ZOR Setup" "$FOLDER_ERROR" "$payload"
  refused ansi-fullwidth-letters 'C:\ＺＯＲ\' "ZOR Setup" "$FOLDER_ERROR" "$payload"
  refused ansi-fullwidth-separator 'C:\a＼b\' "ZOR Setup" "$FOLDER_ERROR" "$payload"
  refused ansi-cjk 'C:\日本語\' "ZOR Setup" "$FOLDER_ERROR" "$payload"
  refused ansi-started-from-outside-the-code-page 'C:\Program Files\ZOR\' "ZOR Setup Error" "$COPY_FAILURE" \
    "$outside"
  refused ansi-too-long "$long_cjk" "ZOR Setup" "$FOLDER_ERROR" "$payload"
  rm -rf "$outside" "$lookalike" "$drive_c/a"
done

finish_cases
