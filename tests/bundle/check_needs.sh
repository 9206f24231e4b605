#!/usr/bin/env bash
# The check of what the self-contained Linux folder needs of the system
# (packaging/linux-folder/needs.sh), on real files:
#
#   check_needs.sh FOLDER_NEEDS FROM_THE_SYSTEM [ARCHIVE]
#
# - a table of folders made of real libraries of this machine (Debian 12),
#   each placed as the folder would hold it, with what the check must say:
#   Debian 12's libexpat and libstdc++ ask for GLIBC_2.36 (arc4random), more
#   than the floor, in lib/, and nothing in lib/fallback/ (whose versions the
#   launcher checks as it starts); Qt's core library needs ICU and others,
#   which neither such a folder nor the system gives;
# - the folder of ARCHIVE, when there is one, passes, as the build printed.
set -euo pipefail

usage="usage: check_needs.sh FOLDER_NEEDS FROM_THE_SYSTEM [ARCHIVE]"
check=${1:?$usage}
from_the_system=${2:?$usage}
archive=${3:-}

work=$(mktemp -d "${TMPDIR:-/tmp}/zor-needs-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

library() {
  local path
  path=$(/sbin/ldconfig -p | awk -v name="$1" '$1 == name && /x86-64/ && !found { print $NF; found = 1 }')
  [ -n "$path" ] || { echo "SKIPPED: $1 is not installed" >&2; exit 77; }
  readlink -f "$path"
}

# "file (a soname of this machine) | where in the folder | passes (yes/no) | what the check says"
cases=(
  "libexpat.so.1|lib/libexpat.so.1|no|lib/libexpat.so.1 needs GLIBC_2.36, more than GLIBC_2.35"
  "libstdc++.so.6|lib/libstdc++.so.6|no|lib/libstdc++.so.6 needs GLIBC_2.36, more than GLIBC_2.35"
  "libstdc++.so.6|lib/fallback/libstdc++/libstdc++.so.6|yes|GLIBCXX_         nothing"
  "libgcc_s.so.1|lib/fallback/libgcc_s/libgcc_s.so.1|yes|GLIBC_           nothing"
  "libgcc_s.so.1|lib/libgcc_s.so.1|yes|GLIBC_2.35       lib/libgcc_s.so.1"
  "libQt6Core.so.6|lib/libQt6Core.so.6|no|lib/libQt6Core.so.6 needs libicuuc.so.72, which is neither in the folder nor"
  "libQt6Gui.so.6|lib/libQt6Gui.so.6|no|libEGL.so.1            lib/libQt6Gui.so.6"
  "libQt6Core.so.6|lib/libQt6Core.so.6|no|GLIBCXX_3.4.30   lib/libQt6Core.so.6"
)
number=0
for case in "${cases[@]}"; do
  IFS='|' read -r soname place passes says <<<"$case"
  number=$((number + 1))
  folder=$work/$number/zor-setup
  mkdir -p "$(dirname "$folder/$place")"
  cp "$(library "$soname")" "$folder/$place"
  status=0
  bash "$check" "$folder" "$from_the_system" >"$work/$number/said" 2>&1 || status=$?
  if [ "$passes" = yes ] && [ "$status" -ne 0 ]; then
    fail "$soname as $place: the check fails:"; cat "$work/$number/said" >&2
  elif [ "$passes" = no ] && [ "$status" -ne 1 ]; then
    fail "$soname as $place: the check passes (status $status):"; cat "$work/$number/said" >&2
  fi
  grep -qF -- "$says" "$work/$number/said" || { fail "$soname as $place: the check does not say \"$says\":"; cat "$work/$number/said" >&2; }
done

if [ -n "$archive" ] && [ -f "$archive" ]; then
  mkdir "$work/archive"
  tar -xzf "$archive" -C "$work/archive"
  folder=$work/archive/$(basename "$archive" .tar.gz)
  if bash "$check" "$folder" "$from_the_system" >"$work/archive-said" 2>&1; then
    cat "$work/archive-said"
  else
    fail "the folder needs more than its floor:"; cat "$work/archive-said" >&2
  fi
  # What the program itself needs is held to the floor (a check that saw
  # nothing would pass too).
  grep -qE '^  GLIBC_2\.[0-9]+ ' "$work/archive-said" || fail "the check found no GLIBC_ need in the folder"
  grep -qE '^  GLIBCXX_3\.4\.[0-9]+ ' "$work/archive-said" || fail "the check found no GLIBCXX_ need in the folder"
else
  echo "no archive: the folder itself is not checked (make it with packaging/linux-folder/build.sh)"
fi

[ "$failures" -eq 0 ] || exit 1
echo "${#cases[@]} real files as the check must see them"
