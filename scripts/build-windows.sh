#!/usr/bin/env bash
# Builds the Windows program (zor-setup.exe) for 64-bit and for 32-bit Windows,
# each with the stand-in ZOR.exe and the Wine test's driver, with the MinGW-w64
# cross compilers (build/mingw, build/mingw32); checks that each program needs
# no DLL beyond the system's; prints their sizes and imports; and makes one zip
# per architecture of the program and the demo payload packed by our packer:
#   build/dist/zor-setup-VERSION-win64.zip, build/dist/zor-setup-VERSION-win32.zip
# The packer is a Linux tool: it is built in build/default first if missing.
set -euo pipefail
cd "$(dirname "$0")/.."

readonly SYSTEM_DLLS='kernel32\.dll|user32\.dll|gdi32\.dll|shell32\.dll|ole32\.dll|lz32\.dll|msvcrt\.dll'

packer=build/default/tools/zor-pack
if [ ! -x "$packer" ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default --target zor-pack
fi

# The project version, as the Windows builds were configured with it.
version_of() {
  sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"
}

stamp=$(git log -1 --format=%ct 2>/dev/null || date +%s)
summary=()
for target in mingw:x86_64-w64-mingw32:win64 mingw32:i686-w64-mingw32:win32; do
  IFS=: read -r preset triple label <<<"$target"
  cmake --preset "$preset"
  cmake --build --preset "$preset"

  dir=build/$preset
  program=$dir/src/zor-setup.exe
  imports=$("$triple-objdump" -p "$program" | sed -n 's/^\s*DLL Name: //p' | tr '[:upper:]' '[:lower:]' | sort)
  if [ -z "$imports" ]; then
    echo "$program: no imports found" >&2
    exit 1
  fi
  unexpected=$(echo "$imports" | grep -vxE "$SYSTEM_DLLS" || true)
  if [ -n "$unexpected" ]; then
    echo "$program imports DLLs that Windows does not ship: $unexpected" >&2
    exit 1
  fi

  # The distribution: the program beside the three packed payload files, as
  # a user unpacks it and starts setup from that folder.
  version=$(version_of "$dir")
  staging=$dir/dist
  rm -rf "$staging"
  mkdir -p "$staging" build/dist
  cp "$program" "$staging/"
  for pair in ZOR.exe:ZOR.ex_ ZOR.hlp:ZOR.hl_ ZOR.cnt:ZOR.cn_; do
    "$packer" "$dir/demo/windows/${pair%%:*}" "$staging/${pair##*:}" >/dev/null
  done
  zip=build/dist/zor-setup-$version-$label.zip
  rm -f "$zip"
  # The time of the last commit on every file and no extra attributes: the
  # same sources make the same zip. (The installed files keep these times.)
  touch -d "@$stamp" "$staging"/*
  (cd "$staging" && TZ=UTC zip -q -X "$OLDPWD/$zip" zor-setup.exe ZOR.ex_ ZOR.hl_ ZOR.cn_)
  summary+=("$program ($label): $(stat -c %s "$program") bytes; imports: $(echo $imports)")
  summary+=("$zip: $(stat -c %s "$zip") bytes: $(cd "$staging" && stat -c '%n %s' zor-setup.exe ZOR.ex_ ZOR.hl_ ZOR.cn_ | paste -sd, | sed 's/,/, /g')")
done
printf '%s\n' "${summary[@]}"
