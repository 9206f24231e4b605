#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The ZOR Team
# SPDX-License-Identifier: MIT
#
# Fetches the Debian source packages of everything the self-contained Linux
# folder carries, at the exact versions its SBOM names, for a vendor to publish
# beside the folder (what the LGPL and the GPL ask of whoever ships the
# libraries):
#
#   bash packaging/linux-folder/sources.sh [--sbom=FILE] [--out=DIR] [--list]
#
# --sbom  the folder's SBOM (zor-setup.spdx.json); by default it is read from
#         the folder's archive in build/dist (packaging/linux-folder/build.sh)
# --out   where the sources go (default: build/dist/NAME-sources, NAME being
#         the folder's): each package's .dsc and the files it names
# --list  prints the source packages and versions it would fetch, one
#         "NAME VERSION" a line, and fetches nothing
#
# The versions are those of the SBOM's source packages (their purls with
# arch=source), which dpkg recorded when the folder was made. apt-get source
# fetches them from deb.debian.org (bookworm, bookworm-updates and
# bookworm-security) and checks them against the archive's signed indexes;
# it runs with a sources list, a state folder and a cache of its own, so the
# machine's apt sources and lists are never touched.
set -euo pipefail
cd "$(dirname "$0")/../.."

sbom=""
out=""
list=no
for argument in "$@"; do
  case $argument in
    --sbom=*) sbom=${argument#*=} ;;
    --out=*) out=${argument#*=} ;;
    --list) list=yes ;;
    *) echo "usage: $0 [--sbom=FILE] [--out=DIR] [--list]" >&2; exit 2 ;;
  esac
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zor-sources.XXXXXX")
trap 'rm -rf "$work"' EXIT

name=""
if [ -z "$sbom" ]; then
  shopt -s nullglob
  archives=(build/dist/zor-setup-*-linux-"$(uname -m)".tar.gz)
  shopt -u nullglob
  [ ${#archives[@]} -eq 1 ] ||
    { echo "expected one folder archive in build/dist (found ${#archives[@]}): make it with packaging/linux-folder/build.sh, or give --sbom" >&2; exit 1; }
  name=$(basename "${archives[0]}" .tar.gz)
  tar -xzOf "${archives[0]}" "$name/zor-setup.spdx.json" >"$work/sbom.json" ||
    { echo "${archives[0]} holds no $name/zor-setup.spdx.json" >&2; exit 1; }
  sbom=$work/sbom.json
fi
[ -f "$sbom" ] || { echo "no SBOM: $sbom" >&2; exit 1; }

# "NAME VERSION" of each source package, from the purls with arch=source.
python3 - "$sbom" >"$work/sources" <<'EOF'
import json, sys, urllib.parse
document = json.load(open(sys.argv[1]))
found = set()
for package in document["packages"]:
    for ref in package.get("externalRefs", []):
        locator = ref.get("referenceLocator", "")
        if ref.get("referenceType") == "purl" and locator.startswith("pkg:deb/debian/") and locator.endswith("?arch=source"):
            name, _, version = locator[len("pkg:deb/debian/"):-len("?arch=source")].partition("@")
            found.add((name, urllib.parse.unquote(version)))
for name, version in sorted(found):
    print(name, version)
EOF
[ -s "$work/sources" ] || { echo "$sbom names no Debian source package" >&2; exit 1; }

if [ "$list" = yes ]; then
  cat "$work/sources"
  exit 0
fi

if [ -z "$out" ]; then
  [ -n "$name" ] || name=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["name"])' "$sbom")
  out=build/dist/$name-sources
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)

# apt with a state of its own: these sources, these lists, this cache.
apt=$work/apt
mkdir -p "$apt/sources.list.d" "$apt/state/lists/partial" "$apt/cache/archives/partial"
cat >"$apt/sources.list" <<'EOF'
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian bookworm-updates main
deb-src http://deb.debian.org/debian-security bookworm-security main
EOF
options=(
  -o "Dir::Etc::sourcelist=$apt/sources.list"
  -o "Dir::Etc::sourceparts=$apt/sources.list.d"
  -o "Dir::State=$apt/state"
  -o "Dir::State::status=/var/lib/dpkg/status"
  -o "Dir::Cache=$apt/cache"
  -o "APT::Sandbox::User=root"
  -o "Acquire::Retries=3"
)
echo "reading the source indexes of bookworm, bookworm-updates and bookworm-security"
apt-get "${options[@]}" -q update >"$work/update.log" 2>&1 || { cat "$work/update.log" >&2; exit 1; }

failed=()
while read -r package version; do
  echo "fetching $package $version"
  if ! (cd "$out" && apt-get "${options[@]}" -q source --download-only "$package=$version") >"$work/source.log" 2>&1; then
    sed 's/^/  /' "$work/source.log" >&2
    failed+=("$package=$version")
  fi
done <"$work/sources"
if [ ${#failed[@]} -gt 0 ]; then
  echo "not fetched (no longer in the archive? snapshot.debian.org keeps every version): ${failed[*]}" >&2
  exit 1
fi
echo "$out: $(wc -l <"$work/sources") source packages, $(find "$out" -type f | wc -l) files, $(du -sb "$out" | cut -f 1) bytes"
