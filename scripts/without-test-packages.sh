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

# The topmost of those paths (whose folder is not theirs too), each with the
# folder to cover: the shallowest of those folders that holds it. Overlays do
# not nest (the kernel stacks file systems two deep at most), so a folder
# below another one covered is hidden in that one's overlay.
# Lines: "covered folder<TAB>path below it".
comm -23 "$work/hidden.paths" "$work/kept.paths" | awk '
  { theirs[$0] = 1; paths[NR] = $0 }
  END {
    for (i = 1; i <= NR; i++) {
      path = paths[i]
      folder = path; sub("/[^/]*$", "", folder)
      if (folder == "" || folder in theirs) continue
      print gsub("/", "/", folder) "\t" folder "\t" path
    }
  }' | sort -t "$(printf '\t')" -k1,1n -k2,2 | awk -F '\t' '
  {
    root = ""
    for (ancestor = $2; ancestor != ""; sub("/[^/]*$", "", ancestor)) {
      if (ancestor in roots) root = ancestor
    }
    if (root == "") { root = $2; roots[root] = 1 }
    print root "\t" substr($3, length(root) + 2)
  }' >"$work/hidden"

# One cover a folder, holding a mark for "not here" (a whiteout) for each of
# the paths; all made before any is mounted.
declare -A covers=()
while IFS=$'\t' read -r folder below; do
  [ -e "$folder/$below" ] || [ -L "$folder/$below" ] || continue
  if [ -z "${covers[$folder]:-}" ]; then
    covers[$folder]="$work/cover.${#covers[@]}"
    mkdir "${covers[$folder]}"
  fi
  mkdir -p "$(dirname "${covers[$folder]}/$below")"
  mknod "${covers[$folder]}/$below" c 0 0
done <"$work/hidden"
for folder in "${!covers[@]}"; do
  mount -t overlay zor-hidden -o "lowerdir=${covers[$folder]}:$folder" "$folder"
done

echo "without-test-packages: the test-only packages are hidden in ${#covers[@]} folders" >&2
exec "$@"
