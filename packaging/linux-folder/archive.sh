#!/usr/bin/env bash
# The self-contained Linux folder's MANIFEST and archive, once the folder
# holds everything else (its SBOM included): build.sh runs it on the folder
# with the demo payload, packaging/release.sh on a vendor's.
#
#   archive.sh FOLDER ARCHIVE
#
# MANIFEST: the SHA-256 of every file but the payload (ZOR.ex_, ZOR.hl_,
# ZOR.cn_) and itself, in name order (sha256sum -c MANIFEST checks them).
# ARCHIVE (.tar.gz) holds the folder under its own name, every entry with the
# time of the sources (SOURCE_DATE_EPOCH, else the last commit's), owned by
# root, in name order: the same files make the same archive. It is written
# beside its final name and renamed at the end.
set -euo pipefail

usage="usage: archive.sh FOLDER ARCHIVE"
folder=$(realpath "${1:?$usage}")
archive=${2:?$usage}
root=$(cd "$(dirname "$0")/../.." && pwd)

(cd "$folder" && find . -type f ! -name MANIFEST ! -name 'ZOR.??_' -printf '%P\n' | LC_ALL=C sort |
  xargs sha256sum >MANIFEST)
chmod 644 "$folder/MANIFEST"

epoch=$(mktemp "${TMPDIR:-/tmp}/zor-source-date-epoch.XXXXXX")
trap 'rm -f "$epoch" "$archive.partial"' EXIT
cmake -DSOURCE_DIR="$root" -DOUT="$epoch" -P "$root/cmake/ZorSourceDateEpoch.cmake"
stamp=$(cat "$epoch")
find "$folder" -type d -exec chmod 755 {} +
find "$folder" -exec touch -h -d "@$stamp" {} +
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$stamp" -C "$(dirname "$folder")" -cf - \
  "$(basename "$folder")" | gzip -9 -n >"$archive.partial"
mv "$archive.partial" "$archive"
