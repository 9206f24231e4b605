#!/usr/bin/env bash
# A vendor's release in one command: setup with the vendor's own payload, as
# the Windows zips (x64 and x86) and the self-contained Linux folder's
# archive, each with an SBOM that names the vendor's files.
#
#   bash packaging/release.sh --payload=DIR --version=VERSION [--name=NAME] [--out=DIR] [--force]
#
# --payload  a folder with ZOR.exe, ZOR.hlp and ZOR.cnt (packed here with
#            zor-pack), or with the packed ZOR.ex_, ZOR.hl_ and ZOR.cn_, or
#            some of each; a packed file must record the name of its original
#            (ZOR.ex_ records ZOR.exe), as setup installs it under that name
# --version  the release's version, in the artifacts' names and SBOMs
# --name     the release's name (default zor)
# --out      the folder the artifacts go into (default
#            build/release/NAME-VERSION); it must not exist, unless --force
#            is given, which replaces it
#
# Makes, in OUT:
#   NAME-VERSION-win64.zip, NAME-VERSION-win32.zip
#       zor-setup.exe sealed with the payload (zor-pack --seal: it installs
#       that payload and no other), signed when ZOR_SIGN_PKCS12 and
#       ZOR_SIGN_PASSWORD are given (and time-stamped with
#       ZOR_SIGN_TIMESTAMP_URL), beside the payload, LICENSE.txt,
#       THIRD-PARTY-NOTICES.txt and zor-setup.spdx.json
#       (packaging/windows/package.sh)
#   NAME-VERSION-linux-ARCH.tar.gz
#       the self-contained Linux folder (packaging/linux-folder), as
#       NAME-VERSION-linux-ARCH/, with the payload in place of the demo's and
#       its SBOM and MANIFEST made again
# Each SBOM lists the payload's files with their checksums as the vendor's
# release NAME at VERSION (packaging/spdx/vendor_payload.py). Prints one line
# per artifact: its path and size.
#
# What it needs is built first where it is missing or out of date: the payload
# packer (build/default/tools/zor-pack), both Windows programs (build/mingw,
# build/mingw32), and the Linux folder's archive in build/dist (made again by
# packaging/linux-folder/build.sh when it is missing, of another commit, or
# older than the files it is made from). The builds' output goes to a log,
# shown when a step fails.
#
# Bad input is refused in one line, with exit status 2, before anything is
# made: a missing payload file, a packed file that records another name, an
# output folder that exists (without --force), a certificate without its
# password. The artifacts are made in a folder beside OUT and take its name at
# the end: OUT is the whole release or is left as it was. The same inputs and
# commit make the same unsigned artifacts, byte for byte.
set -euo pipefail

readonly USAGE="usage: packaging/release.sh --payload=DIR --version=VERSION [--name=NAME] [--out=DIR] [--force]"
root=$(cd "$(dirname "$0")/.." && pwd)

refuse() {
  echo "release: $*" >&2
  exit 2
}

payload=""
version=""
name=zor
out=""
force=no
for argument in "$@"; do
  case $argument in
    --payload=*) payload=${argument#*=} ;;
    --version=*) version=${argument#*=} ;;
    --name=*) name=${argument#*=} ;;
    --out=*) out=${argument#*=} ;;
    --force) force=yes ;;
    --help) echo "$USAGE"; exit 0 ;;
    *) refuse "unknown argument '$argument' ($USAGE)" ;;
  esac
done
[ -n "$payload" ] || refuse "no payload folder: give --payload=DIR ($USAGE)"
[ -n "$version" ] || refuse "no version: give --version=VERSION ($USAGE)"
[[ $version =~ ^[0-9A-Za-z][0-9A-Za-z.+~_-]*$ ]] ||
  refuse "the version '$version' may hold letters, digits and . + ~ _ - only, and must start with a letter or digit"
[[ $name =~ ^[0-9A-Za-z][0-9A-Za-z.+_-]*$ ]] ||
  refuse "the name '$name' may hold letters, digits and . + _ - only, and must start with a letter or digit"
[ -d "$payload" ] || refuse "the payload folder $payload does not exist"
# Paths as the caller gave them, for the messages; absolute ones for the work.
shown_out=${out:-build/release/$name-$version}
[ -n "$out" ] || out=$root/build/release/$name-$version
out=$(realpath -m "$out")

# packed_name FILE: the name a packed file records (its own, with the last
# character as its header says), or nothing when it is not a packed file.
packed_name() {
  local file=$1 header character
  header=$(head -c 10 "$file" | od -An -tx1 -v | tr -d ' \n')
  # The magic, then the compression mode 'A', then the recorded character.
  [ "${header:0:18}" = 535a444488f0273341 ] || return 0
  character=${header:18:2}
  if [ "$character" = 00 ]; then
    basename "$file"
  else
    local base
    base=$(basename "$file")
    printf '%s%b\n' "${base%_}" "\\x$character"
  fi
}

for original in ZOR.exe ZOR.hlp ZOR.cnt; do
  packed=${original%?}_
  if [ -e "$payload/$original" ] && [ -e "$payload/$packed" ]; then
    refuse "$payload holds both $original and $packed: give one of them"
  elif [ -e "$payload/$packed" ]; then
    [ -f "$payload/$packed" ] || refuse "$payload/$packed is not a file"
    recorded=$(packed_name "$payload/$packed")
    [ -n "$recorded" ] || refuse "$payload/$packed is not a packed file (zor-pack $original makes one)"
    # Setup matches the recorded character's case to the name's.
    [ "${recorded,,}" = "${original,,}" ] ||
      refuse "$payload/$packed records the name $recorded, not $original: setup would install it as $recorded (pack $original itself)"
  elif [ -e "$payload/$original" ]; then
    [ -f "$payload/$original" ] || refuse "$payload/$original is not a file"
  else
    refuse "$payload lacks $original (or $packed, packed)"
  fi
done

payload=$(realpath "$payload")

# Signing as packaging/windows/package.sh does it: given whole, or not at all.
signing=no
if [ -n "${ZOR_SIGN_PKCS12:-}" ] || [ -n "${ZOR_SIGN_PASSWORD:-}" ] || [ -n "${ZOR_SIGN_TIMESTAMP_URL:-}" ]; then
  [ -n "${ZOR_SIGN_PKCS12:-}" ] ||
    refuse "ZOR_SIGN_PASSWORD or ZOR_SIGN_TIMESTAMP_URL is set, but no certificate: set ZOR_SIGN_PKCS12 too, or none of them for unsigned zips"
  [ -n "${ZOR_SIGN_PASSWORD+set}" ] ||
    refuse "ZOR_SIGN_PKCS12 names a certificate without its password: set ZOR_SIGN_PASSWORD too"
  [ -r "$ZOR_SIGN_PKCS12" ] || refuse "ZOR_SIGN_PKCS12: cannot read $ZOR_SIGN_PKCS12"
  command -v osslsigncode >/dev/null || refuse "signing needs osslsigncode (Debian package osslsigncode)"
  signing=yes
fi

if [ -e "$out" ] || [ -L "$out" ]; then
  [ "$force" = yes ] || refuse "$shown_out exists: give another --out, or --force to replace it"
  [ -d "$out" ] && [ ! -L "$out" ] || refuse "$shown_out exists and is not a folder: it is not replaced"
fi
case "$payload/" in
  "$out"/*) refuse "the payload folder lies in the output folder $shown_out" ;;
esac

cd "$root"
work=$(mktemp -d "${TMPDIR:-/tmp}/zor-release.XXXXXX")
stage=""
trap 'rm -rf "$work" ${stage:+"$stage"}' EXIT
log=$work/build.log

# step WHAT COMMAND...: runs a step of the release, its output into the log;
# the end of the log when it fails.
step() {
  local what=$1
  shift
  echo "release: $what" >&2
  if ! "$@" >>"$log" 2>&1; then
    echo "release: $what failed:" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
}

# --- what the release is made from --------------------------------------------
# configured PRESET: the build folder of the preset, configured if it is not.
configured() {
  [ -f "build/$1/CMakeCache.txt" ] || step "configuring build/$1" cmake --preset "$1"
}
configured default
step "building the payload packer" cmake --build build/default -j 2 --target zor-pack
packer=$root/build/default/tools/zor-pack
for preset in mingw mingw32; do
  configured "$preset"
  step "building zor-setup.exe (build/$preset)" cmake --build "build/$preset" -j 2 --target zor-setup
done

# The Linux folder's archive, made again when it is missing, of another commit
# (its entries carry the commit's time), or older than what it is made from.
step "building the Linux folder's programs" cmake --build build/default -j 2 \
  --target zor-setup-bundled zor-setup-launcher zor-wayland-dialogs
project_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/default/CMakeCache.txt)
arch=$(uname -m)
demo_folder=zor-setup-$project_version-linux-$arch
archive=build/dist/$demo_folder.tar.gz
cmake -DSOURCE_DIR="$root" -DOUT="$work/source-date-epoch" -P cmake/ZorSourceDateEpoch.cmake
stale=""
if [ ! -f "$archive" ]; then
  stale="it is missing"
elif [ "$(TZ=UTC tar --full-time -tvzf "$archive" "$demo_folder/MANIFEST" 2>/dev/null | awk '{ print $4, $5 }')" != \
  "$(TZ=UTC date -d "@$(cat "$work/source-date-epoch")" '+%Y-%m-%d %H:%M:%S')" ]; then
  stale="it is of another commit"
else
  newer=$(find build/default/packaging/linux-folder/zor-setup-bundled build/default/packaging/linux-folder/zor-setup-launcher \
    build/default/src/libzor-wayland-dialogs.so packaging/linux-folder/{build,needs,archive}.sh \
    packaging/linux-folder/{sbom.py,qt.conf,from-the-system} packaging/spdx/spdx_document.py -newer "$archive" | head -n 1)
  [ -z "$newer" ] || stale="$newer is newer"
fi
if [ -n "$stale" ]; then
  step "making the Linux folder ($archive: $stale)" bash packaging/linux-folder/build.sh
fi

# --- the payload, packed -------------------------------------------------------
mkdir -p "$work/payload"
for original in ZOR.exe ZOR.hlp ZOR.cnt; do
  packed=${original%?}_
  if [ -e "$payload/$packed" ]; then
    cp "$payload/$packed" "$work/payload/$packed"
  else
    step "packing $original" "$packer" "$payload/$original" "$work/payload/$packed"
    [ "$(packed_name "$work/payload/$packed")" = "$original" ] || { echo "release: zor-pack did not record $original" >&2; exit 1; }
  fi
done
chmod 644 "$work/payload"/*

# --- the artifacts, beside OUT ----------------------------------------------------
mkdir -p "$(dirname "$out")"
stage=$(mktemp -d "$(dirname "$out")/.$(basename "$out").XXXXXX")
chmod 755 "$stage"
signed=""
[ "$signing" = no ] || signed=", signed"
step "making the Windows zips (sealed$signed)" bash packaging/windows/package.sh \
  --build=win64:build/mingw --build=win32:build/mingw32 --packer="$packer" --dist="$stage" \
  --payload="$work/payload" --name="$name" --version="$version"

folder=$name-$version-linux-$arch
mkdir -p "$work/linux"
tar -xzf "$archive" -C "$work/linux"
mv "$work/linux/$demo_folder" "$work/linux/$folder"
cp "$work/payload"/ZOR.ex_ "$work/payload"/ZOR.hl_ "$work/payload"/ZOR.cn_ "$work/linux/$folder/"
step "writing the Linux folder's SBOM" python3 packaging/spdx/vendor_payload.py --folder="$work/linux/$folder" \
  --name="$name" --version="$version" --label="linux-$arch"
step "making the Linux folder's archive" bash packaging/linux-folder/archive.sh "$work/linux/$folder" \
  "$stage/$folder.tar.gz"

# --- OUT takes the release whole -------------------------------------------------
artifacts=("$name-$version-win64.zip" "$name-$version-win32.zip" "$folder.tar.gz")
for artifact in "${artifacts[@]}"; do
  [ -f "$stage/$artifact" ] || { echo "release: $artifact was not made" >&2; exit 1; }
done
old=""
if [ -e "$out" ]; then
  old=$(mktemp -d "$(dirname "$out")/.$(basename "$out").old.XXXXXX")
  mv "$out" "$old/"
fi
mv "$stage" "$out"
stage=""
[ -z "$old" ] || rm -rf "$old"
for artifact in "${artifacts[@]}"; do
  echo "$shown_out/$artifact $(stat -c %s "$out/$artifact") bytes"
done
