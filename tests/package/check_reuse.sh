#!/usr/bin/env bash
# The repository's licensing, checked by the REUSE tool: every file carries
# its copyright and license, here all through .reuse/dep5, and every license
# named has its text in LICENSES/.
#
#   check_reuse.sh SOURCE_DIR
#
# Only the files git knows are looked at (build folders inside the checkout
# are ignored as .gitignore says), so the check needs a git checkout.
# Exits 77 (skipped) when reuse or git is missing, or SOURCE_DIR is no checkout.
set -euo pipefail

source_dir=${1:?usage: check_reuse.sh SOURCE_DIR}
for tool in reuse:reuse git:git; do
  command -v "${tool%%:*}" >/dev/null ||
    { echo "SKIPPED: ${tool%%:*} is not installed (Debian package ${tool#*:})"; exit 77; }
done
git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
  { echo "SKIPPED: $source_dir is not a git checkout"; exit 77; }

reuse --root "$source_dir" lint
