#!/usr/bin/env bash
# The manual pages of the Linux programs, as they are built for installing
# (BUILD_DIR/package-docs/man1/*.1.gz):
#
#   check_manpages.sh SOURCE_DIR BUILD_DIR
#
# - each renders without a warning through groff (-ww), through mandoc's
#   linter, and through man as lintian runs it;
# - each has the sections a reader looks for;
# - zor-setup(1) has an entry under ENVIRONMENT for every variable that the
#   program's sources read, so that a new one cannot go undocumented.
# Exits 77 (skipped) when groff, mandoc or man is missing.
set -euo pipefail

source_dir=${1:?usage: check_manpages.sh SOURCE_DIR BUILD_DIR}
build=${2:?usage: check_manpages.sh SOURCE_DIR BUILD_DIR}
for tool in groff:groff-base mandoc:mandoc man:man-db; do
  command -v "${tool%%:*}" >/dev/null ||
    { echo "SKIPPED: ${tool%%:*} is not installed (Debian package ${tool#*:})"; exit 77; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zor-manpages.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

sections=(NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES "SEE ALSO")
for page in zor-setup zor-pack; do
  gz=$build/package-docs/man1/$page.1.gz
  if [ ! -f "$gz" ]; then
    fail "$page: $gz is not built"
    continue
  fi
  gzip -dc "$gz" >"$work/$page.1"
  warnings=$(groff -ww -man -z "$work/$page.1" 2>&1) || fail "$page: groff failed"
  [ -z "$warnings" ] || fail "$page: groff -ww says: $warnings"
  warnings=$(mandoc -T lint -W all "$work/$page.1" 2>&1) || true
  [ -z "$warnings" ] || fail "$page: mandoc -T lint says: $warnings"
  # As lintian reads a page (its check documentation/manual).
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$gz" 2>&1 >/dev/null) ||
    fail "$page: man failed"
  [ -z "$warnings" ] || fail "$page: man --warnings says: $warnings"

  grep -qE "^\.TH ${page^^} 1 " "$work/$page.1" || fail "$page: the title is not ${page^^}(1)"
  for section in "${sections[@]}"; do
    grep -qxF ".SH $section" "$work/$page.1" || fail "$page: no $section section"
  done
  # The whatis entry that man-db makes from the NAME section.
  whatis=$(lexgrog "$work/$page.1" 2>/dev/null) || fail "$page: lexgrog cannot read the NAME section"
  case $whatis in
    *"\"$page - "*) ;;
    *) fail "$page: the NAME section gives no whatis entry: $whatis" ;;
  esac
done

# The variables that zor-setup's own sources read by name.
mapfile -t variables < <(grep -rhoE '(getenv|Environment|Variable)\("[A-Z_]+"\)' "$source_dir/src" |
                         sed -E 's/.*\("([A-Z_]+)"\)/\1/' | sort -u)
[ ${#variables[@]} -ge 10 ] || fail "found only ${#variables[@]} variables in the sources: ${variables[*]}"
if [ -f "$work/zor-setup.1" ]; then
  # The tags of the section's entries: the lines after each .TP.
  entries=$(awk '/^\.SH /{ on = ($0 == ".SH ENVIRONMENT") } on && previous == ".TP" { print } { previous = $0 }' \
            "$work/zor-setup.1")
  for variable in "${variables[@]}"; do
    grep -qE "(^|[ \"])$variable([ \",]|$)" <<<"$entries" ||
      fail "zor-setup(1): the program reads $variable, which has no entry under ENVIRONMENT"
  done
  echo "zor-setup reads ${#variables[@]} variables by name: ${variables[*]}"
fi

[ "$failures" -eq 0 ] || exit 1
echo "manual pages: all checks passed"
