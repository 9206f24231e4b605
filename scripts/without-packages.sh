#!/usr/bin/env bash
# Runs a command as if some Debian packages were not installed: the packages
# that only the tests need (scripts/without-test-packages.sh), so that CI can
# show that the run step needs none of them; the Qt packages and every package
# that the self-contained Linux folder carries a library of, so that its tests
# show that it needs none of them.
#
#   scripts/without-packages.sh PACKAGE... -- COMMAND [ARGUMENT...]
#
# A PACKAGE may be a shell pattern ('libqt6*'), and names the package for
# every architecture installed.
#
# The command runs in a mount namespace of its own (unshare, as root). There,
# every file and folder that belongs to those packages alone is hidden: each
# folder that holds some of them is covered by an overlay of itself in which
# they are whited out. Nothing outside the namespace changes. The command
# keeps the process id of this script.
set -euo pipefail

if [ "${ZOR_PACKAGES_HIDDEN:-}" != 1 ]; then
  [ "$(id -u)" -eq 0 ] || { echo "$0: needs root (a mount namespace of its own)" >&2; exit 1; }
  exec unshare --mount --propagation private env ZOR_PACKAGES_HIDDEN=1 bash "$0" "$@"
fi
unset ZOR_PACKAGES_HIDDEN

patterns=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  patterns+=("$1")
  shift
done
[ $# -ge 2 ] && [ ${#patterns[@]} -gt 0 ] || { echo "usage: $0 PACKAGE... -- COMMAND [ARGUMENT...]" >&2; exit 2; }
shift

work=$(mktemp -d "${TMPDIR:-/tmp}/zor-hide.XXXXXX")
mount -t tmpfs zor-hide "$work" # gone with the namespace

# Who owns what, from the package database: the paths of the hidden packages
# that no other installed package lists too. A path through a folder that
# links to another at the top of the tree (/lib to /usr/lib, on a merged
# /usr) is taken as the path it leads to, so that both spellings meet.
regex=$(printf '%s\n' "${patterns[@]}" | sed 's/[][\.^$+(){}|]/\\&/g; s/\*/.*/g; s/?/./g' | paste -sd '|')
aliases=$(find / -mindepth 1 -maxdepth 1 -type l -printf '%p\t%l\n' | sed 's|\t\([^/]\)|\t/\1|')
ZOR_HIDDEN="^($regex)\$" awk -v aliases="$aliases" -v out="$work" '
  BEGIN {
    hidden = ENVIRON["ZOR_HIDDEN"]
    n = split(aliases, lines, "\n")
    for (i = 1; i <= n; i++) if (split(lines[i], pair, "\t") == 2) alias[pair[1]] = pair[2]
  }
  FNR == 1 {
    name = FILENAME; sub(/.*\//, "", name); sub(/\.list$/, "", name); sub(/:.*/, "", name)
    list = out "/" (name ~ hidden ? "hidden" : "kept") ".paths"
  }
  {
    path = $0
    if (match(path, /^\/[^\/]+/) && substr(path, 1, RLENGTH) in alias)
      path = alias[substr(path, 1, RLENGTH)] substr(path, RLENGTH + 1)
    print path > list
  }' /var/lib/dpkg/info/*.list
touch "$work/hidden.paths" "$work/kept.paths"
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
folders=() marks=()
while IFS=$'\t' read -r folder below; do
  [ -e "$folder/$below" ] || [ -L "$folder/$below" ] || continue
  if [ -z "${covers[$folder]:-}" ]; then
    covers[$folder]="$work/cover.${#covers[@]}"
    folders+=("${covers[$folder]}")
  fi
  marks+=("${covers[$folder]}/$below")
  [[ $below != */* ]] || folders+=("${covers[$folder]}/${below%/*}")
done <"$work/hidden"
[ ${#folders[@]} -eq 0 ] || mkdir -p "${folders[@]}"
for mark in "${marks[@]}"; do mknod "$mark" c 0 0; done

# mount itself may need libraries that are hidden: the folder that holds
# them is covered last.
mount_libraries=$(ldd "$(command -v mount)" | awk '$2 == "=>" { print $3 }' | xargs -r readlink -f)
order=()
last=()
for folder in "${!covers[@]}"; do
  needed=no
  for library in $mount_libraries; do [[ $library == "$folder"/* ]] && needed=yes; done
  if [ $needed = yes ]; then last+=("$folder"); else order+=("$folder"); fi
done
[ ${#last[@]} -le 1 ] || { echo "$0: mount's libraries lie in several folders to cover: ${last[*]}" >&2; exit 1; }
for folder in "${order[@]}" "${last[@]}"; do
  mount -t overlay zor-hidden -o "lowerdir=${covers[$folder]}:$folder" "$folder"
done

echo "without-packages: ${patterns[*]} hidden in ${#covers[@]} folders" >&2
exec "$@"
