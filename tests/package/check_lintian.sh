#!/usr/bin/env bash
# Makes the .deb as CPack does and checks it as Debian would:
#
#   check_lintian.sh SOURCE_DIR BUILD_DIR
#
# - lintian reports no error and no warning (its whole report, information
#   tags included, is printed);
# - /usr/share/doc/zor-setup/copyright is in Debian's machine-readable format
#   and gives the text of the MIT license that LICENSE holds;
# - /usr/share/doc/zor-setup/changelog.gz is the repository's changelog, and
#   its latest entry is the package's version;
# - the manual pages zor-setup(1) and zor-pack(1) are there;
# - a lintian override, if the package has any, has its reason on the
#   comment line above it.
# Exits 77 (skipped) when lintian or dpkg-deb is missing.
set -euo pipefail

source_dir=${1:?usage: check_lintian.sh SOURCE_DIR BUILD_DIR}
build=${2:?usage: check_lintian.sh SOURCE_DIR BUILD_DIR}
for tool in lintian:lintian dpkg-deb:dpkg dpkg-parsechangelog:dpkg-dev; do
  command -v "${tool%%:*}" >/dev/null ||
    { echo "SKIPPED: ${tool%%:*} is not installed (Debian package ${tool#*:})"; exit 77; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zor-lintian.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/packages" >/dev/null
shopt -s nullglob
debs=("$work"/packages/*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "FAIL: cpack made ${#debs[@]} .deb files" >&2; exit 1; }
deb=${debs[0]}

# lintian's report: errors and warnings fail, the rest is shown.
# Its exit status is 2 when it reports errors, 1 when it could not run.
status=0
report=$(lintian --display-info --show-overrides "$deb" 2>&1) || status=$?
echo "lintian --display-info --show-overrides $(basename "$deb"):"
printf '%s\n' "${report:-(nothing)}"
[ "$status" -ne 1 ] || fail "lintian could not check the package"
if grep -E '^[EW]: ' <<<"$report" >/dev/null; then
  fail "lintian reports errors or warnings: $(grep -cE '^[EW]: ' <<<"$report")"
fi

dpkg-deb -x "$deb" "$work/deb"
doc=$work/deb/usr/share/doc/zor-setup

# The copyright file: the format's header, every file under the MIT license,
# and the license's text as LICENSE gives it (lines indented, empty lines
# as " .").
copyright=$doc/copyright
if [ -f "$copyright" ]; then
  head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "copyright: not in the machine-readable format (no Format: line first)"
  awk -v RS= '/^Files: \*\n/ && /\nCopyright: .*2026 The ZOR Team/ && /\nLicense: MIT$/' "$copyright" | grep -q . ||
    fail "copyright: no 'Files: *' paragraph with the team's copyright under the MIT license"
  license_text=$(awk -v RS= '/^License: MIT\n/' "$copyright" | tail -n +2 | sed 's/^ //; s/^\.$//')
  expected=$(sed -n '/^Permission is hereby granted/,$p' "$source_dir/LICENSE")
  [ -n "$license_text" ] && [ "$license_text" = "$expected" ] ||
    fail "copyright: the MIT license's text is not the one in LICENSE"
else
  fail "no /usr/share/doc/zor-setup/copyright"
fi

# The changelog, compressed without a name or a time in its header.
changelog=$doc/changelog.gz
if [ -f "$changelog" ]; then
  cmp -s <(gzip -dc "$changelog") "$source_dir/packaging/deb/changelog" ||
    fail "changelog.gz is not packaging/deb/changelog"
  version=$(gzip -dc "$changelog" | dpkg-parsechangelog -l- -SVersion)
  [ "$version" = "$(dpkg-deb -f "$deb" Version)" ] ||
    fail "changelog: the latest entry is $version, the package $(dpkg-deb -f "$deb" Version)"
else
  fail "no /usr/share/doc/zor-setup/changelog.gz"
fi

for page in zor-setup zor-pack; do
  [ -f "$work/deb/usr/share/man/man1/$page.1.gz" ] || fail "no manual page $page(1)"
done

overrides=$work/deb/usr/share/lintian/overrides/zor-setup
if [ -f "$overrides" ]; then
  awk 'NF && !/^#/ && previous !~ /^#/ { print "override without its reason: " $0; bad = 1 }
       { previous = $0 } END { exit bad }' "$overrides" || fail "the lintian overrides do not all give a reason"
fi

[ "$failures" -eq 0 ] || exit 1
echo ".deb: lintian clean, copyright, changelog and manual pages as Debian wants them"
