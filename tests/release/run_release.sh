#!/usr/bin/env bash
# A vendor's release (packaging/release.sh) made from a payload other than the
# demo's, and checked as its users and the vendor meet it:
#
#   run_release.sh --source=DIR --build=x64:DIR --packer=PATH
#
# --source is the checkout whose packaging/release.sh is run (it uses the
# builds of that checkout: build/default, build/mingw, build/mingw32 and the
# Linux folder's archive in build/dist); --build is the 64-bit Windows build,
# whose driver (tests/windows/zor-driver.exe) runs setup under Wine; --packer
# packs the test's payload.
#
# The payload: the Windows stand-in with bytes of its own appended (still a
# program that starts), a help file of other text, both given unpacked, and a
# contents file given packed. Checked:
#   - the refusals, each exit status 2 with one line, nothing written:
#     a missing file, a packed file that records another name, a file that is
#     not packed, an output folder that exists (without --force), a
#     certificate without its password, no version;
#   - the release: one line per artifact with its path and size, the output
#     folder holding exactly the three artifacts (an earlier one replaced by
#     --force), nothing left beside it;
#   - the same inputs again: the same bytes;
#   - each zip: its files; the payload as given (the unpacked files packed by
#     zor-pack); the program sealed with exactly that payload; its SBOM
#     (sbom_matches.py);
#   - the folder's archive: its folder's name, the payload, MANIFEST, and its
#     SBOM, whose check catches the demo's SBOM beside the vendor's files;
#   - under Wine (x64): the zip's program installs the payload byte for byte
#     and starts ZOR.exe; with one byte of ZOR.hl_ flipped it refuses with the
#     copy box, creating and starting nothing;
#   - with a certificate and its password, the zips' programs are signed, and
#     each without its signature is the unsigned release's program.
# Exits 77 (skipped) when the builds, the folder's archive, Wine or the tools
# are missing, 0 when every check passes, 1 otherwise.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=""
packer=""
builds=()
for argument in "$@"; do
  case $argument in
    --source=*) source_dir=$(realpath -m "${argument#*=}") ;;
    --build=x64:*) builds+=("x64:$(realpath -m "${argument#--build=x64:}")") ;;
    --packer=*) packer=$(realpath -m "${argument#*=}") ;;
    *) echo "usage: $0 --source=DIR --build=x64:DIR --packer=PATH" >&2; exit 2 ;;
  esac
done

source "$here/../wine/wine_session.sh"
source "$here/../wine/setup_cases.sh"
for tool in unzip python3 sha256sum openssl osslsigncode; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (Debian packages unzip python3 coreutils openssl osslsigncode)"
done
[ -x "$packer" ] || skip "the payload packer is not built: $packer"
release="$source_dir/packaging/release.sh"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$source_dir/build/default/CMakeCache.txt" 2>/dev/null)
for file in build/mingw/src/zor-setup.exe build/mingw32/src/zor-setup.exe \
  "build/dist/zor-setup-$version-linux-$(uname -m).tar.gz"; do
  [ -f "$source_dir/$file" ] || skip "$source_dir/$file is missing (packaging/windows/build.sh, packaging/linux-folder/build.sh)"
done
wine_session_check_tools
[ ${#builds[@]} -eq 1 ] || skip "no 64-bit Windows build given"
wine_session_builds src/zor-setup.exe tests/windows/zor-driver.exe demo/windows/ZOR.exe
[ ${#present[@]} -eq 1 ] || skip "the 64-bit Windows build is not complete"

work=$(mktemp -d "${TMPDIR:-/tmp}/zor-release-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
standin=${present[0]#*:}/demo/windows

# --- the vendor's payload ---------------------------------------------------------
given=$work/given
packed=$work/packed # what the release must ship: the payload, packed
mkdir -p "$given" "$packed" "$work/originals"
{ cat "$standin/ZOR.exe"; printf 'The ZOR 2.5 release of the release test.\n'; seq 1 3000; } >"$given/ZOR.exe"
{ printf 'ZOR 2.5 help, written for the release test.\n'; seq 10 4000; } >"$given/ZOR.hlp"
{ printf ':Base ZOR.hlp\n1 Release test contents\n'; seq 100 900; } >"$work/originals/ZOR.cnt"
"$packer" "$work/originals/ZOR.cnt" "$given/ZOR.cn_" >/dev/null
"$packer" "$given/ZOR.exe" "$packed/ZOR.ex_" >/dev/null
"$packer" "$given/ZOR.hlp" "$packed/ZOR.hl_" >/dev/null
cp "$given/ZOR.cn_" "$packed/ZOR.cn_"
cp "$given/ZOR.exe" "$given/ZOR.hlp" "$work/originals/"
check "the payload is not the demo's" bash -c "! cmp -s '$given/ZOR.exe' '$standin/ZOR.exe' &&
  ! cmp -s '$given/ZOR.hlp' '$standin/ZOR.hlp' && ! cmp -s '$work/originals/ZOR.cnt' '$standin/ZOR.cnt'"

# --- refusals: exit 2, one line, nothing written ---------------------------------------
releases=$work/releases
out=$releases/acme-zor-2.5
mkdir -p "$out"
echo "an earlier release" >"$out/earlier.txt"
state() {
  find "$releases" -printf '%P %s %T@\n' | sort
  sha256sum "$out/earlier.txt"
}
# payload_copy: a copy of the given payload, which a case then spoils.
payload_copy() {
  rm -rf "$work/case"
  cp -r "$given" "$work/case"
}
cases=(
  "missing|rm $work/case/ZOR.hlp|--force|lacks ZOR.hlp"
  "another name|mv $work/case/ZOR.hlp $work/case/ZOR.hlx; $packer $work/case/ZOR.hlx $work/case/ZOR.hl_; rm $work/case/ZOR.hlx|--force|records the name ZOR.hlx"
  "not packed|cp $work/case/ZOR.exe $work/case/ZOR.ex_; rm $work/case/ZOR.exe|--force|is not a packed file"
  "output exists|true||exists"
  "certificate without password|export ZOR_SIGN_PKCS12=$work/given/ZOR.hlp|--force|without its password"
  "no version|true|--force --version=|no version"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r label prepare extra expected <<<"$entry"
  payload_copy
  before=$(state)
  # shellcheck disable=SC2086
  message=$( (eval "$prepare" >/dev/null &&
    bash "$release" --payload="$work/case" --version=2.5 --name=acme-zor --out="$out" $extra) 2>&1 >"$work/stdout")
  code=$?
  echo "refused, $label (exit status $code): $message"
  check "$label: exit status 2" test "$code" -eq 2
  check "$label: one line that says why" bash -c '[ "$(wc -l <<<"$1")" -eq 1 ] && grep -q -- "$2" <<<"$1" && [ ! -s "$3" ]' \
    _ "$message" "$expected" "$work/stdout"
  check "$label: the output folder and what lies beside it are as they were" test "$(state)" = "$before"
done

# --- the release --------------------------------------------------------------------
make_release() {
  local target=$1
  shift
  (cd "$work" && bash "$release" --payload="$given" --version=2.5 --name=acme-zor --out="$target" "$@") \
    >"$work/release.out" 2>"$work/release.err"
}
if ! make_release "$out" --force; then
  echo "FAIL: the release failed:"
  cat "$work/release.err"
  exit 1
fi
echo "packaging/release.sh --payload=DIR --version=2.5 --name=acme-zor --out=$out --force:"
sed 's/^/  /' "$work/release.out"
artifacts=(acme-zor-2.5-win64.zip acme-zor-2.5-win32.zip "acme-zor-2.5-linux-$(uname -m).tar.gz")
lines() {
  local artifact
  for artifact in "${artifacts[@]}"; do
    echo "$out/$artifact $(stat -c %s "$out/$artifact") bytes"
  done
}
check "one line per artifact, with its path and size" test "$(cat "$work/release.out")" = "$(lines)"
check "the output folder holds the three artifacts alone (the earlier release replaced)" \
  test "$(cd "$out" && ls -A | sort)" = "$(printf '%s\n' "${artifacts[@]}" | sort)"
check "nothing is left beside the output folder" test "$(ls -A "$releases")" = "$(basename "$out")"

again=$work/again
make_release "$again" || { echo "FAIL: the second release failed"; cat "$work/release.err"; exit 1; }
for artifact in "${artifacts[@]}"; do
  check "$artifact: the same inputs make the same bytes" cmp "$out/$artifact" "$again/$artifact"
done

# --- the zips -----------------------------------------------------------------------
for label in win64 win32; do
  unpacked=$work/$label
  mkdir -p "$unpacked"
  unzip -q "$out/acme-zor-2.5-$label.zip" -d "$unpacked"
  check "$label: the zip holds the program, the payload, the license, the notices and the SBOM" \
    test "$(cd "$unpacked" && ls -A | sort | paste -sd ' ')" = \
    "LICENSE.txt THIRD-PARTY-NOTICES.txt ZOR.cn_ ZOR.ex_ ZOR.hl_ zor-setup.exe zor-setup.spdx.json"
  for file in ZOR.ex_ ZOR.hl_ ZOR.cn_; do
    check "$label: $file is the vendor's, packed" cmp "$packed/$file" "$unpacked/$file"
  done
  "$packer" --show-seal "$unpacked/zor-setup.exe" >"$work/seal-$label.txt"
  sed 's/^/  /' "$work/seal-$label.txt"
  check "$label: the program is sealed with exactly that payload" bash -c '
    for file in ZOR.ex_ ZOR.hl_ ZOR.cn_; do
      grep -Eq "^ +$file +$(stat -c %s "$1/$file") bytes +sha256 $(sha256sum "$1/$file" | cut -d" " -f1)\$" "$2" || exit 1
    done' _ "$unpacked" "$work/seal-$label.txt"
  check "$label: the SBOM names every file as it is, the payload as acme-zor 2.5" \
    python3 "$here/sbom_matches.py" "$unpacked" --name=acme-zor --version=2.5 --document="acme-zor-2.5-$label"
done

# --- the Linux folder's archive -----------------------------------------------------
folder_name=acme-zor-2.5-linux-$(uname -m)
mkdir -p "$work/linux"
tar -xzf "$out/$folder_name.tar.gz" -C "$work/linux"
folder=$work/linux/$folder_name
check "the archive holds the folder $folder_name alone" test "$(ls -A "$work/linux")" = "$folder_name"
for file in ZOR.ex_ ZOR.hl_ ZOR.cn_; do
  check "the folder's $file is the vendor's, packed" cmp "$packed/$file" "$folder/$file"
done
check "the folder's files are those its MANIFEST lists" bash -c 'cd "$1" && sha256sum --quiet --strict -c MANIFEST' _ "$folder"
check "the folder's SBOM names every file as it is, the payload as acme-zor 2.5" \
  python3 "$here/sbom_matches.py" "$folder" --name=acme-zor --version=2.5 --document="$folder_name"
demo_archive=$source_dir/build/dist/zor-setup-$version-linux-$(uname -m).tar.gz
stale=$work/stale
mkdir -p "$stale"
cp -r "$folder" "$stale/"
tar -xzOf "$demo_archive" "zor-setup-$version-linux-$(uname -m)/zor-setup.spdx.json" >"$stale/$folder_name/zor-setup.spdx.json"
python3 "$here/sbom_matches.py" "$stale/$folder_name" --name=acme-zor --version=2.5 --document="$folder_name" \
  >"$work/stale.log" 2>&1
stale_code=$?
check "the check catches the demo's SBOM beside the vendor's files ($(grep -m 1 'ZOR.ex_' "$work/stale.log"))" \
  bash -c '[ "$1" -eq 1 ] && grep -q "ZOR.ex_: its checksums" "$2"' _ "$stale_code" "$work/stale.log"

# --- the x64 zip's program under Wine ---------------------------------------------
use_build "${present[0]}"
wine_session_start "$driver_exe"
# installs the zip's folder into C:\Release: the payload, byte for byte, and
# ZOR.exe started.
run_case release "$work/win64" "wait-dialog; set-folder \"C:\\Release\"; click 1004;
  expect-box \"ZOR Setup\" \"$FOLDER_QUESTION\" yes; wait-closed" "$work/win64/zor-setup.exe"
check "the driver passed" test "$driver_exit" -eq 0
check "setup exited with 0" test "$setup_exit" -eq 0
for file in ZOR.exe ZOR.hlp ZOR.cnt; do
  check "$file installed byte for byte" cmp "$work/originals/$file" "$drive_c/Release/$file"
done
check "the installed ZOR.exe started" appears "$drive_c/Release/zor-started.txt"

flipped=$work/win64-flipped
cp -r "$work/win64" "$flipped"
byte=$(od -An -tu1 -j 300 -N 1 "$flipped/ZOR.hl_" | tr -d ' ')
printf "\\$(printf '%03o' $((byte ^ 1)))" | dd of="$flipped/ZOR.hl_" bs=1 seek=300 conv=notrunc 2>/dev/null
check "ZOR.hl_ differs in one byte" test "$(cmp -l "$work/win64/ZOR.hl_" "$flipped/ZOR.hl_" | wc -l)" -eq 1
before=$(snapshot)
run_case flipped "$flipped" "wait-dialog; set-folder \"C:\\Release-flipped\"; click 1004;
  expect-box \"ZOR Setup Error\" \"$COPY_FAILURE\" ok; wait-closed" "$flipped/zor-setup.exe"
check "the driver passed: the copy box at once" test "$driver_exit" -eq 0
check "setup exited with 0" test "$setup_exit" -eq 0
sleep 2
check "nothing made on drive C, ZOR.exe not started" test "$(snapshot)" = "$before"

# --- signed -------------------------------------------------------------------------
pki=$work/pki
mkdir -p "$pki"
readonly PASSWORD='release test; "pass" & $word'
if openssl req -x509 -newkey rsa:2048 -nodes -keyout "$pki/key.pem" -out "$pki/cert.pem" -days 2 \
  -subj '/O=ACME/CN=ACME release test' >"$pki/log" 2>&1 &&
  openssl pkcs12 -export -inkey "$pki/key.pem" -in "$pki/cert.pem" -passout fd:3 -out "$pki/vendor.p12" \
    3<<<"$PASSWORD" >>"$pki/log" 2>&1; then
  if ZOR_SIGN_PKCS12=$pki/vendor.p12 ZOR_SIGN_PASSWORD=$PASSWORD make_release "$work/signed"; then
    for label in win64 win32; do
      mkdir -p "$work/signed-$label"
      unzip -q "$work/signed/acme-zor-2.5-$label.zip" -d "$work/signed-$label"
      program=$work/signed-$label/zor-setup.exe
      osslsigncode extract-signature -in "$program" -out "$work/signature-$label" >/dev/null 2>&1
      check "$label: the signed release's program carries a signature" test -s "$work/signature-$label"
      osslsigncode remove-signature -in "$program" -out "$work/unsigned-$label.exe" >/dev/null 2>&1
      check "$label: without its signature it is the unsigned release's program" \
        cmp "$work/unsigned-$label.exe" "$work/$label/zor-setup.exe"
      check "$label: the signed zip's SBOM names the signed program" \
        python3 "$here/sbom_matches.py" "$work/signed-$label" --name=acme-zor --version=2.5 --document="acme-zor-2.5-$label"
    done
  else
    echo "FAIL: the signed release failed:"
    cat "$work/release.err"
    failures=$((failures + 1))
  fi
else
  echo "FAIL: could not make the throwaway certificate"
  cat "$pki/log"
  failures=$((failures + 1))
fi

finish_cases
