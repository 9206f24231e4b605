#!/usr/bin/env bash
# Installs the Linux programs from a build folder and packs them as CPack
# does, then checks what a user gets:
#
#   check_package.sh BUILD_DIR
#
# - `cmake --install` puts zor-setup and zor-pack in PREFIX/bin, and they run
#   from there (no path into the build folder is left in them), and setup's
#   Wayland dialog module in PREFIX/lib/zor-setup, their manual pages in
#   PREFIX/share/man/man1 and the copyright and changelog files in
#   PREFIX/share/doc/zor-setup;
# - the .deb holds both in /usr/bin and depends on the Qt libraries they link
#   and on the X11 and Wayland platform plugins, and recommends Qt's
#   translations, each a package Debian has;
# - the .tar.gz holds both in bin/, with the same manual pages and files.
# Exits 77 (skipped) when dpkg-deb or dpkg-shlibdeps is missing.
set -euo pipefail

build=${1:?usage: check_package.sh BUILD_DIR}
for tool in dpkg-deb dpkg-shlibdeps readelf tar; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed (Debian package dpkg-dev)"; exit 77; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zor-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Checks the programs in a bin folder: they are there, free of build paths,
# and they run.
check_programs() {
  local where=$1 bin=$2 program
  for program in zor-setup zor-pack; do
    if [ ! -x "$bin/$program" ]; then
      fail "$where: no $program in ${bin#"$work"/}"
      return
    fi
    if readelf -d "$bin/$program" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
      fail "$where: $program still looks for libraries in the build folder"
    fi
  done
  # Setup's Wayland dialog module, where setup looks for it.
  [ -f "$bin/../lib/zor-setup/libzor-wayland-dialogs.so" ] ||
    fail "$where: no libzor-wayland-dialogs.so in lib/zor-setup beside bin"
  "$bin/zor-pack" --help | head -n 1 | grep -qx 'usage: zor-pack INPUT \[OUTPUT\]' ||
    fail "$where: zor-pack --help does not print its usage"
  printf 'payload' >"$work/file.hlp"
  "$bin/zor-pack" "$work/file.hlp" && [ -s "$work/file.hl_" ] || fail "$where: zor-pack does not pack"
  rm -f "$work/file.hlp" "$work/file.hl_"
  # Without any display, setup says so in one line and exits with -1.
  local code=0 errors
  errors=$(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin/zor-setup" 2>&1 >/dev/null) ||
    code=$?
  [ "$code" -eq 255 ] || fail "$where: zor-setup without a display exited with $code, not 255"
  [ "$(printf '%s\n' "$errors" | wc -l)" -eq 1 ] || fail "$where: zor-setup without a display said: $errors"
}

# Checks the manual pages and the documents under a share folder.
check_documents() {
  local where=$1 share=$2 file
  for file in man/man1/zor-setup.1.gz man/man1/zor-pack.1.gz doc/zor-setup/README.md doc/zor-setup/copyright \
              doc/zor-setup/changelog.gz; do
    [ -f "$share/$file" ] || fail "$where: no share/$file"
  done
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null
check_programs "cmake --install" "$work/prefix/bin"
check_documents "cmake --install" "$work/prefix/share"

cpack --config "$build/CPackConfig.cmake" -G "DEB;TGZ" -B "$work/packages" >/dev/null
shopt -s nullglob
debs=("$work"/packages/*.deb)
archives=("$work"/packages/*.tar.gz)
[ ${#debs[@]} -eq 1 ] || { fail "cpack made ${#debs[@]} .deb files"; exit 1; }
[ ${#archives[@]} -eq 1 ] || { fail "cpack made ${#archives[@]} .tar.gz files"; exit 1; }

deb=${debs[0]}
[ "$(dpkg-deb -f "$deb" Package)" = zor-setup ] || fail ".deb: the package is not called zor-setup"
depends=$(dpkg-deb -f "$deb" Depends)
echo ".deb $(basename "$deb"): Depends: $depends"
for needed in qt6-qpa-plugins qt6-wayland libqt6widgets6 libqt6gui6 libqt6core6 libqt6waylandclient6 libxcb1 libc6; do
  printf '%s\n' "$depends" | tr ',' '\n' | grep -qE "^ *$needed( |$)" || fail ".deb: does not depend on $needed"
done
# Every dependency names a package that exists (here, installed).
for package in $(printf '%s\n' "$depends" | tr ',' '\n' | sed 's/(.*//; s/|.*//; s/:.*//' | tr -d ' '); do
  dpkg-query -W "$package" >/dev/null 2>&1 || fail ".deb: depends on '$package', which is no package here"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
echo ".deb $(basename "$deb"): Recommends: $recommends"
printf '%s\n' "$recommends" | tr ',' '\n' | grep -qE "^ *qt6-translations-l10n( |$)" ||
  fail ".deb: does not recommend qt6-translations-l10n (Qt's translations)"
for package in $(printf '%s\n' "$recommends" | tr ',' '\n' | sed 's/(.*//; s/|.*//; s/:.*//' | tr -d ' '); do
  dpkg-query -W "$package" >/dev/null 2>&1 || fail ".deb: recommends '$package', which is no package here"
done
dpkg-deb -x "$deb" "$work/deb"
check_programs ".deb" "$work/deb/usr/bin"
check_documents ".deb" "$work/deb/usr/share"
# The module lies in a folder of setup's own, where ldconfig never looks: the
# package has no maintainer script that would run it.
scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E '(postinst|postrm|preinst|prerm)$' || true)
[ -z "$scripts" ] || fail ".deb: has maintainer scripts: $scripts"

mkdir "$work/tgz"
tar -xzf "${archives[0]}" -C "$work/tgz"
top=$(find "$work/tgz" -mindepth 1 -maxdepth 1 -type d)
check_programs ".tar.gz" "$top/bin"
check_documents ".tar.gz" "$top/share"

[ "$failures" -eq 0 ] || exit 1
echo "install, .deb and .tar.gz: all checks passed"
