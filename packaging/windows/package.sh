#!/usr/bin/env bash
# Makes the zips of the Windows program from its builds: for each build,
# checks that the program binds only the system DLLs it is allowed to at load
# time, seals it with the demo payload packed by our packer (zor-pack --seal:
# the program then installs that payload and no other), signs it when a
# certificate is given, and zips it beside that payload. packaging/windows/build.sh builds and runs this.
#
#   bash packaging/windows/package.sh --build=LABEL:DIR... --dist=DIR --packer=PATH
#                                     [--payload=DIR --name=NAME --version=VERSION]
#
# LABEL names the zip (win64, win32): DIST/zor-setup-VERSION-LABEL.zip holds
# DIR/src/zor-setup.exe and ZOR.ex_, ZOR.hl_, ZOR.cn_ packed from DIR's stand-in
# (demo/windows), with LICENSE.txt (the project's), THIRD-PARTY-NOTICES.txt
# (the notices of the libraries linked into the program, which its link map
# DIR/src/zor-setup.map shows) and zor-setup.spdx.json (the SBOM):
# packaging/windows/notices.py.
#
# A vendor's release (packaging/release.sh): --payload names a folder that
# holds the vendor's ZOR.ex_, ZOR.hl_ and ZOR.cn_, which take the place of the
# demo payload; the zips are DIST/NAME-VERSION-LABEL.zip, and their SBOMs name
# the payload as the vendor's release NAME at VERSION
# (packaging/spdx/vendor_payload.py).
#
# Signing (see the README): when ZOR_SIGN_PKCS12 names a PKCS#12 file (the
# code-signing certificate with its chain and private key) and
# ZOR_SIGN_PASSWORD holds its password, each program is signed (SHA-256,
# with osslsigncode) before it goes into its zip; ZOR_SIGN_TIMESTAMP_URL, when
# set, adds an RFC 3161 time stamp from that server. The programs in the
# build folders stay unsealed and unsigned.
#
# The same builds make the same zips: every file carries the time of the
# sources (the build's source-date-epoch: SOURCE_DATE_EPOCH, else the time of
# the last commit), fixed permissions and no extra attributes. A signature
# holds the time of signing, so signed zips differ; a signed program with its
# signature removed (osslsigncode remove-signature) is the unsigned, sealed one.
set -euo pipefail

# What the program may bind at load time: DLLs that Windows always takes from
# its system folder, never from the folder the program was started from.
readonly SYSTEM_DLLS='kernel32\.dll|user32\.dll|gdi32\.dll|shell32\.dll|ole32\.dll|msvcrt\.dll'

builds=()
dist=""
packer=""
payload=""
release_name=""
release_version=""
usage="usage: $0 --build=LABEL:DIR... --dist=DIR --packer=PATH [--payload=DIR --name=NAME --version=VERSION]"
for argument in "$@"; do
  case $argument in
    --build=*:*) builds+=("${argument#--build=}") ;;
    --dist=*) dist=${argument#*=} ;;
    --packer=*) packer=${argument#*=} ;;
    --payload=*) payload=${argument#*=} ;;
    --name=*) release_name=${argument#*=} ;;
    --version=*) release_version=${argument#*=} ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
[ ${#builds[@]} -gt 0 ] && [ -n "$dist" ] && [ -n "$packer" ] || { echo "$usage" >&2; exit 2; }
# A vendor's payload comes with the release's name and version, or not at all.
if [ -n "$payload$release_name$release_version" ] &&
  { [ -z "$payload" ] || [ -z "$release_name" ] || [ -z "$release_version" ]; }; then
  echo "$usage" >&2
  exit 2
fi
[ -x "$packer" ] || { echo "the payload packer is missing: $packer" >&2; exit 1; }

signing=no
if [ -n "${ZOR_SIGN_PKCS12:-}" ] || [ -n "${ZOR_SIGN_PASSWORD:-}" ] || [ -n "${ZOR_SIGN_TIMESTAMP_URL:-}" ]; then
  # Half a signing setup is a mistake, never a reason to ship unsigned.
  [ -n "${ZOR_SIGN_PKCS12:-}" ] && [ -n "${ZOR_SIGN_PASSWORD+set}" ] || {
    echo "signing needs both ZOR_SIGN_PKCS12 (a PKCS#12 file) and ZOR_SIGN_PASSWORD" >&2
    exit 1
  }
  [ -r "$ZOR_SIGN_PKCS12" ] || { echo "ZOR_SIGN_PKCS12: cannot read $ZOR_SIGN_PKCS12" >&2; exit 1; }
  command -v osslsigncode >/dev/null || { echo "signing needs osslsigncode (Debian package osslsigncode)" >&2; exit 1; }
  signing=yes
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zor-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

# sign FILE: signs the program in place. The password reaches osslsigncode
# through a file only this user can read, never on a command line.
sign() {
  local file=$1
  local password=$work/password
  (umask 077 && printf '%s' "$ZOR_SIGN_PASSWORD" >"$password")
  local arguments=(sign -pkcs12 "$ZOR_SIGN_PKCS12" -readpass "$password" -h sha256 -n "ZOR Setup"
    -in "$file" -out "$file.signed")
  [ -z "${ZOR_SIGN_TIMESTAMP_URL:-}" ] || arguments+=(-ts "$ZOR_SIGN_TIMESTAMP_URL")
  if ! osslsigncode "${arguments[@]}" >"$work/sign.log" 2>&1; then
    rm -f "$password"
    echo "signing $file failed:" >&2
    cat "$work/sign.log" >&2
    exit 1
  fi
  rm -f "$password"
  mv "$file.signed" "$file"
}

mkdir -p "$dist"
summary=()
for build in "${builds[@]}"; do
  label=${build%%:*}
  dir=${build#*:}
  program=$dir/src/zor-setup.exe
  [ -f "$program" ] || { echo "$program is missing: build it first (packaging/windows/build.sh)" >&2; exit 1; }
  objdump=$(sed -n 's/^CMAKE_OBJDUMP:FILEPATH=//p' "$dir/CMakeCache.txt")
  imports=$("${objdump:-objdump}" -p "$program" | sed -n 's/^\s*DLL Name: //p' | tr '[:upper:]' '[:lower:]' | sort)
  if [ -z "$imports" ]; then
    echo "$program: no imports found" >&2
    exit 1
  fi
  unexpected=$(echo "$imports" | grep -vxE "$SYSTEM_DLLS" || true)
  if [ -n "$unexpected" ]; then
    echo "$program binds DLLs at load time that Windows may take from the program's folder: $unexpected" >&2
    exit 1
  fi

  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
  stamp=$(cat "$dir/source-date-epoch")
  staging=$work/$label
  mkdir -p "$staging"
  cp "$program" "$staging/"
  if [ -n "$payload" ]; then
    cp "$payload/ZOR.ex_" "$payload/ZOR.hl_" "$payload/ZOR.cn_" "$staging/"
  else
    for pair in ZOR.exe:ZOR.ex_ ZOR.hlp:ZOR.hl_ ZOR.cnt:ZOR.cn_; do
      "$packer" "$dir/demo/windows/${pair%%:*}" "$staging/${pair##*:}" >/dev/null
    done
  fi
  # The zip's program takes this payload alone; sealing comes before signing.
  if ! "$packer" --seal "$staging/zor-setup.exe" "$staging/ZOR.ex_" "$staging/ZOR.hl_" "$staging/ZOR.cn_" \
    >"$work/seal.log" 2>&1; then
    echo "sealing $program with its payload failed:" >&2
    cat "$work/seal.log" >&2
    exit 1
  fi
  signed=""
  if [ "$signing" = yes ]; then
    sign "$staging/zor-setup.exe"
    signed=", signed"
  fi
  # The program as it ships, last: the project's license, the notices of the
  # libraries linked into the program (from its link map) and the SBOM of
  # the zip's files.
  python3 "$(dirname "$0")/notices.py" --build="$dir" --folder="$staging" --label="$label" >"$work/notices.log"
  [ -z "$payload" ] || python3 "$(dirname "$0")/../spdx/vendor_payload.py" --folder="$staging" \
    --name="$release_name" --version="$release_version" --label="$label"
  # The same files make the same zip: the time of the sources on every file,
  # fixed permissions, no extra attributes, a fixed order.
  chmod 0755 "$staging/zor-setup.exe"
  chmod 0644 "$staging/ZOR.ex_" "$staging/ZOR.hl_" "$staging/ZOR.cn_"
  touch -d "@$stamp" "$staging"/*
  zip=$dist/${release_name:-zor-setup}-${release_version:-$version}-$label.zip
  rm -f "$zip"
  (cd "$staging" && TZ=UTC zip -q -X "$work/$label.zip" zor-setup.exe ZOR.ex_ ZOR.hl_ ZOR.cn_ \
    LICENSE.txt THIRD-PARTY-NOTICES.txt zor-setup.spdx.json)
  mv "$work/$label.zip" "$zip"
  summary+=("$program ($label): $(stat -c %s "$program") bytes; imports: $(echo $imports)")
  summary+=("$zip: $(stat -c %s "$zip") bytes: $(cd "$staging" && stat -c '%n %s' zor-setup.exe ZOR.ex_ ZOR.hl_ ZOR.cn_ |
    paste -sd, | sed 's/,/, /g'); sealed$signed")
  summary+=("  $(cat "$work/notices.log")")
done
printf '%s\n' "${summary[@]}"
