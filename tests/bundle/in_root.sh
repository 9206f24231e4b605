#!/usr/bin/env bash
# Runs a command in a Debian root (make_root.sh), as on a machine with that
# system, with the test's folder and the host's X displays:
#
#   in_root.sh ROOT SHARED [--hide PATH]... [--cd FOLDER] -- COMMAND [ARGUMENT...]
#
# In a mount namespace of its own (unshare, as root; nothing outside it
# changes, the root in the cache included): a fresh /tmp, SHARED (a folder of
# the test, under /tmp) at the same path inside, /tmp/.X11-unix, /proc and
# /dev; each PATH of the root covered by an empty file, as if it were not
# installed. The command runs in the root (chroot) in FOLDER, with the
# environment given, and keeps the process id of this script.
set -euo pipefail

if [ "${ZOR_IN_ROOT:-}" != 1 ]; then
  [ "$(id -u)" -eq 0 ] || { echo "$0: needs root (a mount namespace of its own, chroot)" >&2; exit 1; }
  exec unshare --mount --propagation private env ZOR_IN_ROOT=1 bash "$0" "$@"
fi
unset ZOR_IN_ROOT

usage="usage: in_root.sh ROOT SHARED [--hide PATH]... [--cd FOLDER] -- COMMAND [ARGUMENT...]"
root=${1:?$usage}
shared=${2:?$usage}
shift 2
hidden=()
folder=/
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  case "$1" in
    --hide) hidden+=("${2:?$usage}"); shift 2 ;;
    --cd) folder=${2:?$usage}; shift 2 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
[ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }
shift
case "$shared" in /tmp/*) ;; *) echo "in_root.sh: SHARED must lie under /tmp" >&2; exit 2 ;; esac

mount -t tmpfs zor-root-tmp "$root/tmp"
mkdir -p "$root/tmp/.X11-unix" "$root$shared"
[ ! -d /tmp/.X11-unix ] || mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
mount --bind "$shared" "$root$shared"
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
empty=$root/tmp/.zor-empty
: >"$empty"
for path in "${hidden[@]}"; do
  mount --bind "$empty" "$root$(readlink -f "$root$path" | sed "s|^$root||")" 2>/dev/null ||
    mount --bind "$empty" "$root$path"
done
exec chroot "$root" /bin/sh -c 'cd "$0" && exec "$@"' "$folder" "$@"
