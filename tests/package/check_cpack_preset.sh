#!/usr/bin/env bash
# The README's package commands as a user types them, from the top of the
# checkout:
#
#   cpack --preset default          the .deb and a .tar.gz in build/packages
#   apt install ./build/packages/zor-setup_VERSION_ARCH.deb
#                                   simulated (apt-get --simulate): apt takes
#                                   the file and finds every package it needs
#
#   check_cpack_preset.sh SOURCE_DIR BUILD_DIR
#
# What the packages hold is package_install_and_archives' to check. Exits 77
# (skipped) when BUILD_DIR is not the preset's build folder (build/default)
# or dpkg-dev or apt-get is missing.
set -uo pipefail

source_dir=$(realpath "${1:?usage: check_cpack_preset.sh SOURCE_DIR BUILD_DIR}")
build_dir=$(realpath "${2:?usage: check_cpack_preset.sh SOURCE_DIR BUILD_DIR}")
source "$(dirname "$0")/../checks.sh"

[ "$build_dir" = "$source_dir/build/default" ] ||
  skip "$build_dir is not the build folder of the preset default ($source_dir/build/default)"
for tool in cpack dpkg-deb dpkg-shlibdeps apt-get; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (Debian packages cmake, dpkg-dev, apt)"
done

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
deb=$source_dir/build/packages/zor-setup_${version}_$(dpkg --print-architecture).deb
stamp=$(mktemp "${TMPDIR:-/tmp}/zor-cpack-preset.XXXXXX")
trap 'rm -f "$stamp"' EXIT

echo "cpack --preset default"
if ! (cd "$source_dir" && cpack --preset default) >"$stamp.log" 2>&1; then
  tail -n 30 "$stamp.log"
  rm -f "$stamp.log"
  echo "FAIL: cpack --preset default failed"
  exit 1
fi
rm -f "$stamp.log"
check "it made $deb" test "$deb" -nt "$stamp"
archives=$(find "$source_dir/build/packages" -maxdepth 1 -name "zor-setup-$version-*.tar.gz" -newer "$stamp")
check "it made a .tar.gz beside it (${archives:-none})" test "$(printf '%s' "$archives" | grep -c .)" -eq 1

if [ -f "$deb" ]; then
  # As the README says it: ./build/packages/..., from the top of the checkout.
  simulated=$(cd "$source_dir" && apt-get install --simulate "./build/packages/$(basename "$deb")" 2>&1)
  code=$?
  check "apt install ./build/packages/$(basename "$deb") resolves (simulated)" test "$code" -eq 0
  check "and installs zor-setup $version" grep -qE "^Inst zor-setup .*\\($version " <<<"$simulated"
  [ "$code" -eq 0 ] || printf '%s\n' "$simulated" | tail -n 20
fi

[ "$failures" -eq 0 ] || exit 1
echo "cpack --preset default and the .deb's install, simulated: all checks passed ($(elapsed))"
