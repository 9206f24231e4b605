#!/usr/bin/env bash
# packaging/linux-folder/sources.sh fetches what it lists, from Debian:
#
#   check_bundle_sources.sh SCRIPT
#
# - given an SBOM that names one source package at the version this machine
#   has (libxau, whose libxau6 the folder carries; small, and its version
#   written with an epoch, as a purl writes it: 1%3A...), it finds that
#   version in Debian's signed source indexes and fetches into --out the .dsc
#   and every file that the .dsc names, each with the SHA-256 that the .dsc
#   gives;
# - given one that names a version Debian does not have, it fails, naming
#   that version and saying where older ones are kept.
# Where the mirror that this machine reaches serves the indexes and the .dsc
# but answers 404 for the source archives themselves, the test says so and
# checks the rest. The whole folder's sources are some 250 MB: that fetch is
# the vendor's to run (bundle_sbom checks its list, --list). Exits 77
# (skipped) when deb.debian.org cannot be reached, or libxau6 is not
# installed.
set -uo pipefail

script=${1:?usage: check_bundle_sources.sh SCRIPT}
source "$(dirname "$0")/../checks.sh"

read -r package version < <(dpkg-query -W -f='${source:Package} ${source:Version}\n' libxau6 2>/dev/null) ||
  skip "libxau6 is not installed"
work=$(mktemp -d "${TMPDIR:-/tmp}/zor-bundle-sources.XXXXXX")
trap 'rm -rf "$work"' EXIT

# sbom FILE VERSION: an SBOM whose one package is libxau's source at VERSION,
# its purl as the folder's SBOM writes it.
sbom() {
  python3 - "$1" "$package" "$2" <<'PYTHON'
import json, sys, urllib.parse
path, name, version = sys.argv[1:]
purl = "pkg:deb/debian/%s@%s?arch=source" % (name, urllib.parse.quote(version, safe=""))
json.dump({"name": "zor-setup-sources-test", "packages": [
    {"name": name, "externalRefs": [{"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
                                     "referenceLocator": purl}]}]}, open(path, "w"))
PYTHON
}
unreachable='Could not resolve|Temporary failure resolving|Could not connect|Network is unreachable|Connection timed out'

sbom "$work/one.json" "$version"
check "--list names $package $version" test "$(bash "$script" --sbom="$work/one.json" --list)" = "$package $version"

code=0
bash "$script" --sbom="$work/one.json" --out="$work/sources" >"$work/fetch.log" 2>&1 || code=$?
cat "$work/fetch.log"
if [ "$code" -ne 0 ] && grep -qE "$unreachable" "$work/fetch.log"; then
  skip "deb.debian.org cannot be reached"
fi
dsc=$work/sources/${package}_${version#*:}.dsc
if [ -f "$dsc" ]; then
  echo "  ok: the .dsc of $package $version is fetched"
  # Checksums-Sha256: one " SHA256 SIZE NAME" line a file, up to the next field.
  named=$(awk '/^Checksums-Sha256:/ { on = 1; next } /^[^ ]/ { on = 0 } on { print $1 "  " $3 }' "$dsc")
  check "the .dsc names its files" test -n "$named"
  # Files that could not be fetched, other than a 404 of one that the .dsc names.
  others=$(grep -E '^ *E: Failed to fetch [a-z]+://' "$work/fetch.log" | while read -r line; do
    file=$(sed -E 's|.*/([^/ ]+) +404 .*|\1|' <<<"$line")
    [ "$file" != "$line" ] && grep -qF "  $file" <<<"$named" || echo "$line"
  done)
  if [ "$code" -ne 0 ] && [ -z "$others" ] && grep -q '^ *E: Failed to fetch' "$work/fetch.log"; then
    echo "NOTE: the mirror reached from here answers 404 for the source archives that the .dsc names;" \
      "their fetch is not checked"
  else
    check "fetches $package $version" test "$code" -eq 0
    check "every file that the .dsc names is there, with its SHA-256" \
      bash -c 'cd "$1" && sha256sum --quiet --strict -c' _ "$work/sources" <<<"$named"
  fi
else
  check "fetches the .dsc $(basename "$dsc") (found: $(ls "$work/sources" 2>/dev/null | tr '\n' ' '))" false
fi

# A version that Debian does not have.
sbom "$work/gone.json" "1:0.0.1-0"
code=0
bash "$script" --sbom="$work/gone.json" --out="$work/gone" >"$work/gone.log" 2>&1 || code=$?
check "a version Debian does not have fails" test "$code" -ne 0
check "and is named, with where older versions are kept" \
  grep -qE "not fetched .*snapshot\.debian\.org.*: $package=1:0\.0\.1-0" "$work/gone.log"

[ "$failures" -eq 0 ] || { cat "$work/gone.log"; exit 1; }
echo "sources.sh: $package $version found and fetched, a version Debian lacks refused ($(elapsed))"
