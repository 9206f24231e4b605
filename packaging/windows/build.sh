#!/usr/bin/env bash
# Builds the Windows program (zor-setup.exe) for 64-bit and for 32-bit Windows,
# each with the stand-in ZOR.exe and the Wine tests' programs, with the
# MinGW-w64 cross compilers (presets mingw and mingw32), and makes one zip per
# architecture of the program and the demo payload (packaging/windows/package.sh:
# signed when a certificate is given, see the README):
#   build/dist/zor-setup-VERSION-win64.zip, build/dist/zor-setup-VERSION-win32.zip
#
#   bash packaging/windows/build.sh [--out=DIR] [--packer=PATH] [--dist-only]
#
# --out      build folders DIR/mingw and DIR/mingw32, zips in DIR/dist (default: build)
# --packer   the payload packer, a Linux tool (default: build/default/tools/zor-pack,
#            built there first if missing)
# --dist-only  builds what goes into the zips alone, not the tests' programs
#
# The same commit makes the same programs and zips, wherever its sources and
# build folders lie: they carry SOURCE_DATE_EPOCH when it is set, else the time
# of the last commit, never the clock's.
set -euo pipefail
cd "$(dirname "$0")/../.."

out=build
packer=""
targets=()
for argument in "$@"; do
  case $argument in
    --out=*) out=${argument#*=} ;;
    --packer=*) packer=${argument#*=} ;;
    --dist-only) targets=(--target zor-setup zor-standin) ;;
    *) echo "usage: $0 [--out=DIR] [--packer=PATH] [--dist-only]" >&2; exit 2 ;;
  esac
done

if [ -z "$packer" ]; then
  packer=build/default/tools/zor-pack
  if [ ! -x "$packer" ]; then
    cmake --preset default >/dev/null
    cmake --build --preset default --target zor-pack
  fi
fi

builds=()
for target in mingw:win64 mingw32:win32; do
  preset=${target%%:*}
  cmake --preset "$preset" -B "$out/$preset"
  if [ "$out" = build ]; then
    # The build presets, as the README has a user build by hand.
    cmake --build --preset "$preset" "${targets[@]}"
  else
    cmake --build "$out/$preset" -j 2 "${targets[@]}"
  fi
  builds+=("--build=${target##*:}:$out/$preset")
done

bash packaging/windows/package.sh "${builds[@]}" --dist="$out/dist" --packer="$packer"
