#!/usr/bin/env bash
# The sealed Windows program under Wine: a program sealed with its payload
# (zor-pack --seal, as packaging/windows/package.sh seals each zip's program)
# installs that payload and no other, and holds it from its check until it
# has expanded it.
#
#   run_wine_seal.sh --build=x64:DIR [--build=x86:DIR] --packer=PATH
#
# DIR is the build folder of a Windows build (mingw or mingw32 preset); PATH
# is the payload packer, which also seals. The build's program is sealed here
# with the payload packed here from its stand-in: the bytes of the zip's
# program. Exits 77 (skipped) when Wine, Xvfb, the packer or every build is
# missing, 0 when every case passes, 1 otherwise.
#
# Cases, for each build:
#   sealed      the sealed program with its own payload installs it and starts ZOR
#   flipped     one byte of ZOR.hl_ flipped          \
#   replaced    ZOR.ex_ another valid payload file    > the copy box at once; nothing
#   missing     ZOR.cn_ missing                      /  made, ZOR not started
#   held        while the folder question is up, another program can neither
#               overwrite nor rename ZOR.ex_; once setup has ended it can
#   control     the same with the unsealed program: both allowed (the driver
#               sees a write or rename that is allowed)
#   unsealed    the unsealed build program installs a changed payload
# and once: sealing a signed program is refused, the program left as it was
# (with osslsigncode and openssl; said so when they are missing).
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
wine_session_builds src/zor-setup.exe tests/windows/zor-driver.exe demo/windows/ZOR.exe demo/windows/ZOR.hlp \
  demo/windows/ZOR.cnt
[ ${#present[@]} -gt 0 ] || skip "no Windows build is complete"

work=$(mktemp -d "${TMPDIR:-/tmp}/zor-wine-seal.XXXXXX")
wine_session_start "${present[0]#*:}/tests/windows/zor-driver.exe"

readonly QUESTION_STEP="expect-box \"ZOR Setup\" \"$FOLDER_QUESTION\" yes"
readonly COPY_BOX_STEP="expect-box \"ZOR Setup Error\" \"$COPY_FAILURE\" ok"

# payload_case NAME: a payload folder of its own for the case, a copy of the
# build's payload.
payload_case() {
  case_payload=$work/$arch/case-$1
  rm -rf "$case_payload"
  mkdir -p "$case_payload"
  cp "$payload"/ZOR.ex_ "$payload"/ZOR.hl_ "$payload"/ZOR.cn_ "$case_payload/"
}

# installs NAME PROGRAM EXPECTED_EXE: PROGRAM run on the case's payload into
# C:\NAME, Yes to the folder question: the payload is installed (ZOR.exe as
# EXPECTED_EXE) and ZOR.exe starts.
installs() {
  local name=$1 program=$2 expected=$3 folder="$drive_c/Seal-$arch-$1"
  run_case "$name" "$case_payload" "wait-dialog; set-folder \"C:\\Seal-$arch-$name\"; click 1004; $QUESTION_STEP;
    wait-closed" "$program"
  check "the driver passed" test "$driver_exit" -eq 0
  check "setup exited with 0" test "$setup_exit" -eq 0
  check "ZOR.exe installed as expected" cmp "$expected" "$folder/ZOR.exe"
  check "ZOR.hlp installed" cmp "$originals/ZOR.hlp" "$folder/ZOR.hlp"
  check "ZOR.cnt installed" cmp "$originals/ZOR.cnt" "$folder/ZOR.cnt"
  check "ZOR.exe started" appears "$folder/zor-started.txt"
}

# refused NAME: the sealed program on the case's payload: the copy box right
# after Continue, nothing made on drive C:, nothing started, the payload
# folder as it was.
refused() {
  local name=$1 before payload_before
  before=$(snapshot)
  payload_before=$(cd "$case_payload" && ls -A)
  run_case "$name" "$case_payload" "wait-dialog; set-folder \"C:\\Seal-$arch-$name\"; click 1004; $COPY_BOX_STEP;
    wait-closed" "$sealed_exe"
  check "the driver passed: the copy box came at once, no question before it" test "$driver_exit" -eq 0
  check "setup exited with 0" test "$setup_exit" -eq 0
  # A started ZOR.exe would leave its marker within moments of setup's end.
  sleep 2
  check "nothing was made on drive C, ZOR.exe not started" test "$(snapshot)" = "$before"
  check "the payload folder is as it was" test "$(cd "$case_payload" && ls -A)" = "$payload_before"
}

# held NAME PROGRAM refused|allowed: while PROGRAM asks the folder question,
# another program tries to overwrite and to rename ZOR.ex_.
held() {
  local name=$1 program=$2 outcome=$3 file
  file=$(windows_path "$case_payload/ZOR.ex_")
  run_case "$name" "$case_payload" "wait-dialog; set-folder \"C:\\Seal-$arch-$name\"; click 1004;
    wait-box \"ZOR Setup\" \"$FOLDER_QUESTION\"; try-write \"$file\" $outcome;
    try-rename \"$file\" \"$file.moved\" $outcome; $QUESTION_STEP; wait-closed" "$program"
  grep -E '^driver: try-' "$work/driver-$arch-$name.log" | sed 's/^/  /'
  check "the driver passed: overwriting and renaming ZOR.ex_ $outcome while the question is up" \
    test "$driver_exit" -eq 0
  check "setup exited with 0" test "$setup_exit" -eq 0
  check "the payload was installed" cmp "$originals/ZOR.exe" "$drive_c/Seal-$arch-$name/ZOR.exe"
}

signed_refused() {
  local dir=$1 pki=$work/pki
  if ! command -v osslsigncode >/dev/null || ! command -v openssl >/dev/null; then
    echo "NOT RUN: sealing a signed program (needs osslsigncode and openssl)"
    return
  fi
  mkdir -p "$pki"
  if ! openssl req -x509 -newkey rsa:2048 -nodes -keyout "$pki/key.pem" -out "$pki/cert.pem" -days 2 \
    -subj '/CN=ZOR Throwaway Signer' >"$pki/log" 2>&1 ||
    ! osslsigncode sign -certs "$pki/cert.pem" -key "$pki/key.pem" -h sha256 -in "$dir/src/zor-setup.exe" \
      -out "$pki/signed.exe" >>"$pki/log" 2>&1; then
    echo "FAIL: could not sign a copy of the program"; cat "$pki/log"
    failures=$((failures + 1))
    return
  fi
  cp "$pki/signed.exe" "$pki/before.exe"
  local message code
  message=$("$packer" --seal "$pki/signed.exe" "$payload/ZOR.ex_" "$payload/ZOR.hl_" "$payload/ZOR.cn_" 2>&1)
  code=$?
  echo "  zor-pack --seal on a signed program (exit code $code): $message"
  check "sealing a signed program is refused" test "$code" -ne 0
  check "it says why" grep -q 'is signed: sealing would break its signature' <<<"$message"
  check "the signed program is left as it was" cmp "$pki/signed.exe" "$pki/before.exe"
}

for build in "${present[@]}"; do
  use_build "$build"
  dir=${build#*:}
  echo "--- $arch: $setup_exe"
  sealed_exe=$work/$arch/sealed/zor-setup.exe
  mkdir -p "$(dirname "$sealed_exe")"
  cp "$setup_exe" "$sealed_exe"
  if ! "$packer" --seal "$sealed_exe" "$payload/ZOR.ex_" "$payload/ZOR.hl_" "$payload/ZOR.cn_" >"$work/seal.log" 2>&1; then
    echo "FAIL: could not seal the program"; cat "$work/seal.log"; exit 1
  fi
  "$packer" --show-seal "$sealed_exe" | sed "s|^$work/||; s/^/  /"
  echo "  zor-setup.exe $(stat -c %s "$setup_exe") bytes"

  # Another valid payload file: the stand-in with one byte more, packed.
  other=$work/$arch/other
  mkdir -p "$other"
  { cat "$originals/ZOR.exe"; printf '\0'; } >"$other/ZOR.exe"
  "$packer" "$other/ZOR.exe" "$other/ZOR.ex_" >/dev/null || { echo "FAIL: could not pack $other/ZOR.exe"; exit 1; }

  payload_case sealed
  installs sealed "$sealed_exe" "$originals/ZOR.exe"

  payload_case flipped
  byte=$(od -An -tu1 -j 200 -N 1 "$case_payload/ZOR.hl_" | tr -d ' ')
  printf "\\$(printf '%03o' $((byte ^ 1)))" | dd of="$case_payload/ZOR.hl_" bs=1 seek=200 conv=notrunc 2>/dev/null
  check "flipped: ZOR.hl_ differs from the sealed one in one byte" \
    test "$(cmp -l "$payload/ZOR.hl_" "$case_payload/ZOR.hl_" | wc -l)" -eq 1
  refused flipped

  payload_case replaced
  cp "$other/ZOR.ex_" "$case_payload/ZOR.ex_"
  refused replaced

  payload_case missing
  rm "$case_payload/ZOR.cn_"
  refused missing

  payload_case held
  held held "$sealed_exe" refused
  file=$(windows_path "$case_payload/ZOR.ex_")
  timeout 60 "$WINE" "$driver_exe" "try-write \"$file\" allowed; try-rename \"$file\" \"$file.moved\" allowed" \
    >"$work/driver-$arch-released.log" 2>&1 </dev/null
  check "once setup has ended, ZOR.ex_ can be overwritten and renamed again" test $? -eq 0
  payload_case control
  held control "$setup_exe" allowed

  payload_case unsealed
  cp "$other/ZOR.ex_" "$case_payload/ZOR.ex_"
  installs unsealed "$setup_exe" "$other/ZOR.exe"
done

echo "--- sealing a signed program"
signed_refused "${present[0]#*:}"

finish_cases
