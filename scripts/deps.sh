#!/usr/bin/env bash
# Installs the Debian packages that a step needs, skipping what is already
# there.
#
#   scripts/deps.sh run|run-xvfb|bundle|test    installs what the step needs
#   scripts/deps.sh list run|test|test-only     prints the names, one a line
set -euo pipefail

# Qt's translations (qt6-translations-l10n) give the boxes' buttons and the
# folder picker the user's language; the self-contained folder carries them.
run_packages=(
  cmake g++ make pkg-config llvm
  qt6-base-dev qt6-wayland libxcb1-dev libgl-dev fonts-dejavu-core
  qt6-wayland-dev qt6-base-private-dev qt6-translations-l10n
)
# A virtual display for running setup without a desktop (scripts/run.sh --xvfb).
virtual_display_packages=(xvfb xauth imagemagick)
# The self-contained Linux folder (packaging/linux-folder/build.sh): patchelf
# for the program's run path, icupkg for the ICU data it keeps,
# libXcursor, which Qt's X11 platform opens while it runs, and python3 for
# its SBOM (packaging/linux-folder/sbom.py; the Windows zips' notices and SBOM,
# packaging/windows/notices.py, use it too).
bundle_packages=(patchelf icu-devtools libxcursor1 python3)
# Everything the run step does not need: the tests' packages and the folder's.
# dbus-x11 gives the D-Bus library its autolaunch of a session bus, as on most
# desktop installs: the desktop tests make sure that setup never uses it.
test_only_packages=(
  "${bundle_packages[@]}"
  googletest libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  libmspack-dev mscompress
  xvfb xauth x11-utils xdotool imagemagick dbus-x11
  openbox wmctrl weston
  at-spi2-core python3-gi gir1.2-atspi-2.0
  mutter gnome-shell kwin-x11 kwin-wayland kwin-style-breeze dbus-daemon dbus-bin
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 zip
  # Signing the Windows programs, checking the signatures, and a time-stamp
  # server of the signing test's own.
  osslsigncode openssl unzip python3
  wine wine64 wine32:i386
  dpkg-dev file
  # Checking what ships: lintian checks the .deb as Debian does, reuse the
  # repository's licensing (REUSE), and mandoc and man-db (with groff) render
  # the manual pages, warning of any fault.
  lintian reuse mandoc man-db groff-base
  # The self-contained folder on minimal Debian 11, 12 and 13 systems
  # (tests/bundle/make_root.sh makes them from deb.debian.org).
  debootstrap
)
test_packages=("${run_packages[@]}" "${test_only_packages[@]}")

if [ "${1:-}" = list ]; then
  case "${2:-}" in
    run) printf '%s\n' "${run_packages[@]}" ;;
    test) printf '%s\n' "${test_packages[@]}" ;;
    test-only) printf '%s\n' "${test_only_packages[@]}" ;;
    *) echo "usage: $0 list run|test|test-only" >&2; exit 2 ;;
  esac
  exit 0
fi

case "${1:-}" in
  run) wanted=("${run_packages[@]}") ;;
  run-xvfb) wanted=("${run_packages[@]}" "${virtual_display_packages[@]}") ;;
  bundle) wanted=("${run_packages[@]}" "${bundle_packages[@]}") ;;
  test) wanted=("${test_packages[@]}") ;;
  *) echo "usage: $0 run|run-xvfb|bundle|test, or $0 list run|test|test-only" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${missing[*]}; run as root (or install them with apt-get) and try again" >&2
  exit 1
fi

echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# The 32-bit Windows program runs under Wine's 32-bit support, a package of
# the i386 architecture.
if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
