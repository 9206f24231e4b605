#!/usr/bin/env bash
# Makes a minimal Debian system (a root folder, with debootstrap from
# deb.debian.org) as a user's desktop machine is for the self-contained
# folder: X's client libraries, the graphics stack's dispatch libraries,
# fontconfig and a font, and no Qt. Prints the root's path.
#
#   make_root.sh SUITE [VARIANT]
#
#   SUITE     bullseye, bookworm or trixie (Debian 11, 12, 13)
#   VARIANT   libstdc++-of-bullseye: the SUITE root with Debian 11's C++
#             library (libstdc++6 of bullseye, GLIBCXX_3.4.28) in place of
#             its own, as a dpkg -i of the older package would leave it
#
# The roots are kept between runs in ZOR_ROOTS_CACHE (/var/cache/zor-roots),
# each under a name made of the suite and a digest of its package list, so
# that a changed list makes a new one. Needs root.
set -euo pipefail

suite=${1:?usage: make_root.sh SUITE [VARIANT]}
variant=${2:-}
cache=${ZOR_ROOTS_CACHE:-/var/cache/zor-roots}
mirror=http://deb.debian.org/debian
packages=(
  libegl1 libopengl0 libgl1 libglx0 libgles2
  libx11-6 libx11-xcb1 libxcb1 libxkbcommon0
  fontconfig fonts-dejavu-core
)

# Exits 77 (skipped) without root.
[ "$(id -u)" -eq 0 ] || { echo "SKIPPED: make_root.sh needs root (debootstrap, chroot)" >&2; exit 77; }
digest=$(printf '%s\n' "${packages[@]}" | sha256sum | cut -c1-12)
mkdir -p "$cache"

# One maker at a time for each root (roots of different suites may be made
# side by side).
lock() {
  local fd
  exec {fd}>"$cache/.$1.lock"
  flock "$fd"
}

make_base() {
  local root=$cache/$1-$digest
  lock "$1-$digest"
  if [ ! -f "$root/.complete" ]; then
    rm -rf "$root" "$root.partial"
    local list
    list=$(IFS=,; echo "${packages[*]}")
    echo "make_root.sh: making a $1 root in $root (some minutes, once)" >&2
    debootstrap --variant=minbase --include="$list" "$1" "$root.partial" "$mirror" >"$cache/$1-$digest.log" 2>&1 ||
      { echo "make_root.sh: debootstrap of $1 failed; see $cache/$1-$digest.log" >&2; exit 1; }
    rm -rf "$root.partial"/var/cache/apt/archives/*.deb "$root.partial"/var/lib/apt/lists/*_Packages
    mv "$root.partial" "$root"
    touch "$root/.complete"
  fi
  echo "$root"
}

case "$variant" in
  "") make_base "$suite" ;;
  libstdc++-of-bullseye)
    root=$cache/$suite-libstdc++-of-bullseye-$digest
    lock "$suite-libstdc++-of-bullseye-$digest"
    if [ ! -f "$root/.complete" ]; then
      base=$(make_base "$suite")
      old=$(make_base bullseye)
      rm -rf "$root"
      cp -a "$base" "$root"
      rm -f "$root/.complete"
      # The newer package's libraries out, the older one's in, then the
      # loader's cache and links made again, as dpkg and ldconfig would.
      arch=$(chroot "$root" dpkg --print-architecture)
      chroot "$root" dpkg -L "libstdc++6:$arch" | grep -E '\.so(\.[0-9]+)*$' | while read -r file; do
        rm -f "$root$file"
      done
      chroot "$old" dpkg -L "libstdc++6:$arch" | grep -E '\.so(\.[0-9]+)*$' | while read -r file; do
        cp -a "$old$file" "$root$file"
      done
      chroot "$root" ldconfig
      touch "$root/.complete"
    fi
    echo "$root"
    ;;
  *) echo "make_root.sh: unknown variant $variant" >&2; exit 2 ;;
esac
