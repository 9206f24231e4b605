#!/usr/bin/env bash
# Runs a command as if the packages that only the tests need were not
# installed (scripts/deps.sh list test-only), so that CI can show that the run
# step needs none of them.
#
#   scripts/without-test-packages.sh COMMAND [ARGUMENT...]
#
# The command runs in a mount namespace of its own (unshare, as root). There,
# every file and folder that belongs to those packages alone is hidden: each
# folder that holds some of them is covered by an overlay of itself in which
# they are whited out. Nothing outside the namespace changes.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

if [ "${ZOR_TEST_PACKAGES_HIDDEN:-}" != 1 ]; then
  [ "$(id -u)" -eq 0 ] || { echo "$0: needs root (a mount namespace of its own)" >&2; exit 1; }
  exec unshare --mount --propagation private env ZOR_TEST_PACKAGES_HIDDEN=1 bash "$0" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zor-hide.XXXXXX")
mount -t tmpfs zor-hide "$work" # gone with the namespace

# Who owns what, from the package database: the paths of the hidden packages
# that no other installed package lists too.
hidden=" $(bash "$here/deps.sh" list test-only | sed 's/:.*//' | tr '\n' ' ') "
for list in /var/lib/dpkg/info/*.list; do
  name=$(basename "$list" .list)
  case "$hidden" in
    *" ${name%%:*} "*) cat "$list" >>"$work/hidden.paths" ;;
    *) cat "$list" >>"$work/kept.paths" ;;
  esac
done
sort -u -o "$work/hidden.paths" "$work/hidden.paths"
sort -u -o "$work/kept.paths" "$work/kept.paths"

# The topmost of those paths (whose folder is not theirs too), as
# "depth<TAB>folder<TAB>name", shallowest folders first.
comm -23 "$work/hidden.paths" "$work/kept.paths" | awk '
  { theirs[$0] = 1; paths[NR] = $0 }
  END {
    for (i = 1; i <= NR; i++) {
      path = paths[i]
      folder = path; sub("/[^/]*$", "", folder)
      if (folder == "" || folder in theirs) continue
      name = substr(path, length(folder) + 2)
      print gsub("/", "/", folder) "\t" folder "\t" name
    }
  }' | sort -t "$(printf '\t')" -k1,1n -k2,2 >"$work/tops"

count=0
previous=""
cover=""
mount_cover() {
  [ -n "$previous" ] || return 0
  mount -t overlay zor-hidden -o "lowerdir=$cover:$previous" "$previous"
  count=$((count + 1))
}
while IFS=$'\t' read -r _ folder name; do
  if [ "$folder" != "$previous" ]; then
    mount_cover
    previous=$folder
    cover="$work/cover.$count"
    mkdir "$cover"
  fi
  [ -e "$folder/$name" ] || [ -L "$folder/$name" ] || continue
  mknod "$cover/$name" c 0 0 # an overlay's mark for "not here"
done <"$work/tops"
mount_cover

echo "without-test-packages: the test-only packages are hidden in $count folders" >&2
exec "$@"
