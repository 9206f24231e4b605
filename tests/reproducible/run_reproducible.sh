#!/usr/bin/env bash
# The same commit builds to the same bytes, wherever its sources and its build
# folders lie. A second copy of the commit, cloned into a folder of its own, is
# built into build folders of their own, and what ships must equal, byte for
# byte, what the builds that the test suite checks made:
#   - Windows: both zor-setup.exe and both zips (packaging/windows/build.sh
#     --dist-only in the clone);
#   - Linux (with --linux): the .deb and the .tar.gz that CPack makes, from the
#     test suite's Linux build folder and from a build of the clone without
#     tests.
# Neither the source folders nor the build folders may appear in the programs.
#
#   run_reproducible.sh --source=DIR --build=x64:DIR --build=x86:DIR --dist=DIR --packer=PATH [--linux=DIR]
#
# --source is the checkout the builds were made from; --dist holds the Windows
# zips; --linux is the Linux build folder. Exits 77 (skipped) when a Windows
# build is missing, when git or the MinGW-w64 compilers are missing, or when
# the checkout is not its last commit (files changed since, or Windows builds
# made at another commit): a second copy of the commit could not equal it
# then. 0 when everything is equal, 1 otherwise.
set -uo pipefail

source_dir=""
dist=""
packer=""
linux=""
builds=()
for argument in "$@"; do
  case $argument in
    --source=*) source_dir=$(realpath -m "${argument#*=}") ;;
    --build=x64:* | --build=x86:*) builds+=("${argument#--build=}") ;;
    --dist=*) dist=$(realpath -m "${argument#*=}") ;;
    --packer=*) packer=$(realpath -m "${argument#*=}") ;;
    --linux=*) linux=$(realpath -m "${argument#*=}") ;;
    *) echo "usage: $0 --source=DIR --build=x64|x86:DIR... --dist=DIR --packer=PATH [--linux=DIR]" >&2; exit 2 ;;
  esac
done

source "$(dirname "$0")/../checks.sh"

for tool in git zip cmp sha256sum x86_64-w64-mingw32-g++-posix i686-w64-mingw32-g++-posix; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
if [ -n "$linux" ]; then
  for tool in cpack dpkg-deb dpkg-shlibdeps tar; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (Debian packages cmake, dpkg-dev)"
  done
  [ -f "$linux/CPackConfig.cmake" ] || skip "$linux is not a configured Linux build folder"
fi
[ -x "$packer" ] || skip "the payload packer is not built: $packer"
git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1 || skip "$source_dir is not a git checkout"
changed=$(git -C "$source_dir" status --porcelain --untracked-files=no)
[ -z "$changed" ] || skip "the checkout differs from its last commit: $(echo $changed)"
commit=$(git -C "$source_dir" rev-parse HEAD)
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$source_dir" log -1 --format=%ct)}

# What the builds made (first), and where the second build makes it.
declare -A second=()
for build in "${builds[@]}"; do
  arch=${build%%:*}
  dir=$(realpath -m "${build#*:}")
  preset=$([ "$arch" = x64 ] && echo mingw || echo mingw32)
  label=$([ "$arch" = x64 ] && echo win64 || echo win32)
  [ -f "$dir/src/zor-setup.exe" ] || skip "$dir/src/zor-setup.exe is missing: build it first (packaging/windows/build.sh)"
  [ "$(cat "$dir/source-date-epoch" 2>/dev/null)" = "$epoch" ] ||
    skip "$dir was built at another commit than $commit: build it again (packaging/windows/build.sh)"
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
  zip=zor-setup-$version-$label.zip
  [ -f "$dist/$zip" ] || skip "$dist/$zip is missing: make it first (packaging/windows/build.sh)"
  second["$dir/src/zor-setup.exe"]=windows/$preset/src/zor-setup.exe
  second["$dist/$zip"]=windows/dist/$zip
done
[ ${#second[@]} -gt 0 ] || skip "no Windows build given"

work=$(mktemp -d "${TMPDIR:-/tmp}/zor-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The folders that no program may name.
folders=("$source_dir" "$work")
for build in "${builds[@]}"; do
  folders+=("$(realpath -m "${build#*:}")")
done
[ -z "$linux" ] || folders+=("$linux")

git clone --quiet --no-local --no-checkout "$source_dir" "$work/source" &&
  git -C "$work/source" checkout --quiet --detach "$commit" || { echo "FAIL: could not clone $commit"; exit 1; }

# run LOG COMMAND...: runs a step of the second build; its log when it fails.
run() {
  local log=$1
  shift
  "$@" >"$log" 2>&1 && return 0
  echo "FAIL: $* failed:"
  tail -n 30 "$log"
  exit 1
}

run "$work/windows.log" bash "$work/source/packaging/windows/build.sh" --out="$work/windows" --packer="$packer" --dist-only
echo "the second Windows build of $commit: $(elapsed)"

if [ -n "$linux" ]; then
  # The packages of the test suite's build, then of a build of the clone
  # without tests, of the same kind.
  run "$work/linux-first.log" cpack --config "$linux/CPackConfig.cmake" -G "DEB;TGZ" -B "$work/linux-first"
  linux_started=$(date +%s)
  type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$linux/CMakeCache.txt")
  # What the packages hold alone: packing then builds nothing else.
  run "$work/linux-configure.log" cmake -S "$work/source" -B "$work/linux" -DCMAKE_BUILD_TYPE="$type" \
    -DBUILD_TESTING=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
  run "$work/linux-build.log" cmake --build "$work/linux" -j 2 --target zor-setup zor-pack package-docs
  run "$work/linux-second.log" cpack --config "$work/linux/CPackConfig.cmake" -G "DEB;TGZ" -B "$work/linux-second"
  echo "the second Linux build and its packages: $(($(date +%s) - linux_started)) s"
  for package in "$work"/linux-first/*.deb "$work"/linux-first/*.tar.gz; do
    second["$package"]=linux-second/$(basename "$package")
  done
fi

# Every pair, byte for byte.
while read -r first; do
  other=$work/${second[$first]}
  echo "$(sha256sum "$first" | cut -d' ' -f1)  $first"
  echo "$(sha256sum "$other" 2>/dev/null | cut -d' ' -f1)  $other"
  if cmp -s "$first" "$other"; then
    echo "  ok: the same bytes"
  else
    echo "  FAIL: they differ ($(cmp -l "$first" "$other" 2>&1 | wc -l) bytes, from byte $(cmp "$first" "$other" 2>&1 |
      sed -n 's/.* byte \([0-9]*\).*/\1/p'))"
    failures=$((failures + 1))
  fi
done < <(printf '%s\n' "${!second[@]}" | sort)

# No folder in a program, of either build.
names_no_folder() {
  local program=$1 folder
  for folder in "${folders[@]}"; do
    if grep -qaF "$folder" "$program"; then
      echo "  $program holds $folder"
      return 1
    fi
  done
}
shipped=("$work"/windows/mingw*/src/zor-setup.exe)
for build in "${builds[@]}"; do
  shipped+=("$(realpath -m "${build#*:}")/src/zor-setup.exe")
done
if [ -n "$linux" ]; then
  for side in first second; do
    mkdir -p "$work/unpacked-$side"
    tar -xzf "$work"/linux-$side/*.tar.gz -C "$work/unpacked-$side"
  done
  shipped+=("$work"/unpacked-*/*/bin/*)
fi
for program in "${shipped[@]}"; do
  check "${program#"$work"/} names no source or build folder" names_no_folder "$program"
done

echo "total $(elapsed)"
[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "the same commit built twice gives the same bytes"
