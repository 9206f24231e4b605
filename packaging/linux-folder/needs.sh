#!/usr/bin/env bash
# What the self-contained Linux folder needs of the system it runs on, read
# from every ELF file in it, as auditwheel reads a wheel:
#
#   packaging/linux-folder/needs.sh FOLDER FROM_THE_SYSTEM
#
# Prints the highest symbol version its files need of the C library
# (GLIBC_), the C++ library (GLIBCXX_, CXXABI_) and the GCC runtime (GCC_),
# each with the files that need it, and the libraries it takes from the
# system, each with the files that need it. Fails (exit 1, each fault on
# standard error) when a file needs more than GLIBC_2.35, GLIBCXX_3.4.30,
# CXXABI_1.3.13 or GCC_12.0.0 (the floor: glibc 2.35 and GCC 12's
# libstdc++, Ubuntu 22.04's), or needs a library that is neither in the
# folder nor one of the packages of FROM_THE_SYSTEM
# (packaging/linux-folder/from-the-system).
# The fallback C++ runtime (lib/fallback/) is used only where the system can
# load it, which the launcher checks: its versions are not held to the floor.
set -euo pipefail

usage="usage: folder-needs.sh FOLDER FROM_THE_SYSTEM"
folder=${1:?$usage}
from_the_system=${2:?$usage}
declare -A floor=([GLIBC]=2.35 [GLIBCXX]=3.4.30 [CXXABI]=1.3.13 [GCC]=12.0.0)

work=$(mktemp -d "${TMPDIR:-/tmp}/zor-folder-needs.XXXXXX")
trap 'rm -rf "$work"' EXIT

architecture=$(dpkg --print-architecture)
for package in $(grep -v '^#' "$from_the_system"); do
  dpkg-query -L "$package:$architecture" 2>/dev/null || true
done | grep -E '/[^/]+\.so(\.[0-9]+)*$' | sed 's|.*/||' | sort -u >"$work/system"
[ -s "$work/system" ] || { echo "folder-needs: none of the packages of $from_the_system is installed" >&2; exit 1; }

# "kind version file" for each versioned need, "soname file" for each library.
: >"$work/versions"
: >"$work/libraries"
(cd "$folder" && find . -type f -printf '%P\n' | LC_ALL=C sort) | while read -r file; do
  [ "$(head -c 4 "$folder/$file" | tr -d '\0')" = "$(printf '\177ELF')" ] || continue
  readelf -W -d "$folder/$file" 2>/dev/null | sed -n "s|.*(NEEDED).*\[\(.*\)\]|\1 $file|p" >>"$work/libraries"
  case "$file" in lib/fallback/*) continue ;; esac
  readelf -W -V "$folder/$file" 2>/dev/null | awk -v file="$file" '
    /^Version needs section/ { needs = 1; next }
    /^Version (definition|symbols) section/ { needs = 0 }
    needs && $2 == "Name:" && match($3, /^(GLIBC|GLIBCXX|CXXABI|GCC)_[0-9.]+$/) {
      split($3, parts, "_"); print parts[1], parts[2], file }' >>"$work/versions"
done
# What the loader finds in the folder: not the fallbacks, which only the
# launcher adds, where the system's are older.
(cd "$folder" && find . -path ./lib/fallback -prune -o -type f -printf '%f\n' | sort -u) >"$work/carried"

# The first three of the lines it reads, on one line, and how many more.
some() {
  sort -u | awk '{ if (NR <= 3) shown = shown (NR > 1 ? " " : "") $0 } END { print shown (NR > 3 ? " and " NR - 3 " more" : "") }'
}

failures=0
echo "what $(basename "$folder") needs of the system (lib/fallback/ aside):"
for kind in GLIBC GLIBCXX CXXABI GCC; do
  highest=$(awk -v kind="$kind" '$1 == kind { print $2 }' "$work/versions" | sort -V | tail -n 1)
  if [ -z "$highest" ]; then
    printf '  %-16s %s\n' "${kind}_" "nothing"
    continue
  fi
  printf '  %-16s %s\n' "${kind}_$highest" "$(awk -v kind="$kind" -v version="$highest" \
    '$1 == kind && $2 == version { print $3 }' "$work/versions" | some)"
  while read -r version file; do
    echo "folder-needs: $file needs ${kind}_$version, more than ${kind}_${floor[$kind]}" >&2
    failures=$((failures + 1))
  done < <(awk -v kind="$kind" '$1 == kind { print $2, $3 }' "$work/versions" | sort -u |
    while read -r version file; do
      [ "$(printf '%s\n%s\n' "$version" "${floor[$kind]}" | sort -V | tail -n 1)" = "${floor[$kind]}" ] ||
        echo "$version $file"
    done)
done
echo "  libraries from outside the folder, each with what needs it:"
while read -r soname; do
  printf '    %-22s %s\n' "$soname" "$(awk -v name="$soname" '$1 == name { print $2 }' "$work/libraries" | some)"
done < <(awk '{ print $1 }' "$work/libraries" | sort -u | grep -vxF -f "$work/carried" || true)
while read -r soname file; do
  if ! grep -qxF "$soname" "$work/carried" && ! grep -qxF "$soname" "$work/system"; then
    echo "folder-needs: $file needs $soname, which is neither in the folder nor of the packages of $from_the_system" >&2
    failures=$((failures + 1))
  fi
done <"$work/libraries"
[ "$failures" -eq 0 ]
