#!/usr/bin/env bash
# Checks what the self-contained Linux folder's archive holds, from the
# outside:
#
#   check_bundle.sh ARCHIVE FROM_THE_SYSTEM QT_TRANSLATIONS
#
# - it unpacks to one folder named as the archive, with the launcher
#   (zor-setup, linked statically: it needs nothing of the system), the
#   program and qt.conf in lib/, the demo payload, lib/, plugins/ with the X11
#   and Wayland platforms, and licenses/;
# - the C++ runtime is in lib/fallback/ alone, each library in a folder of
#   its own, and neither it nor libexpat lies in lib/;
# - its files are those that MANIFEST lists (but the payload and MANIFEST
#   itself), with the contents it records;
# - no ELF file has a DT_RUNPATH, and the program, its Wayland dialog module
#   (lib/libzor-wayland-dialogs.so) and the plugins have a DT_RPATH that
#   leads to lib/ from where they lie, and no other;
# - every library that those need is in lib/, or is one
#   of the packages of FROM_THE_SYSTEM (packaging/linux-folder/from-the-system);
# - translations/ holds Qt's translation of its own words for every language
#   that QT_TRANSLATIONS (the build's Qt's folder) has, qtbase_*.qm, the same
#   files and nothing else, and qt.conf leads Qt there;
# - each package that lib/, plugins/ and translations/ come from has its
#   copyright file.
# Exits 77 (skipped) when there is no archive.
set -euo pipefail

usage="usage: check_bundle.sh ARCHIVE FROM_THE_SYSTEM QT_TRANSLATIONS"
archive=${1:?$usage}
from_the_system=${2:?$usage}
qt_translations=${3:?$usage}
[ -f "$archive" ] || { echo "SKIPPED: no $archive (make it with packaging/linux-folder/build.sh)"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/zor-bundle-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

tar -xzf "$archive" -C "$work"
name=$(basename "$archive" .tar.gz)
[ "$(ls "$work")" = "$name" ] || { fail "the archive holds $(ls "$work" | tr '\n' ' ')instead of one folder $name"; exit 1; }
folder=$work/$name

for file in zor-setup lib/zor-setup lib/qt.conf ZOR.ex_ ZOR.hl_ ZOR.cn_ MANIFEST licenses/PACKAGES plugins/platforms/libqxcb.so \
  plugins/platforms/libqwayland-generic.so plugins/wayland-shell-integration/libxdg-shell.so; do
  [ -f "$folder/$file" ] || fail "no $file"
done
[ -x "$folder/zor-setup" ] || fail "zor-setup is not executable"
[ -x "$folder/lib/zor-setup" ] || fail "lib/zor-setup is not executable"
# The launcher runs on any system: no loader, no library.
launcher=$(readelf -W -l -d "$folder/zor-setup" 2>&1)
if grep -qE 'INTERP|NEEDED' <<<"$launcher" || ! grep -q 'EXEC\|DYN' <<<"$launcher"; then
  fail "zor-setup is not linked statically"
fi
for file in lib/fallback/libstdc++/libstdc++.so.6 lib/fallback/libgcc_s/libgcc_s.so.1; do
  [ -f "$folder/$file" ] || fail "no $file"
done
for soname in libstdc++.so.6 libgcc_s.so.1 libexpat.so.1; do
  [ ! -e "$folder/lib/$soname" ] || fail "lib/$soname is in the loader's path: the system's must win"
done

# The files are those of the manifest, as it records them.
(cd "$folder" && find . -type f ! -name MANIFEST ! -name 'ZOR.??_' -printf '%P\n' | LC_ALL=C sort) >"$work/files"
awk '{ print $2 }' "$folder/MANIFEST" | LC_ALL=C sort >"$work/listed"
if ! diff -u "$work/listed" "$work/files" >"$work/difference"; then
  fail "the files are not those of the manifest (- listed only, + present only):"
  sed -n '3,$p' "$work/difference" | grep '^[-+]' >&2
fi
(cd "$folder" && sha256sum --quiet --strict -c MANIFEST) >&2 || fail "files differ from the manifest"

# The libraries that may come from the system.
architecture=$(dpkg --print-architecture)
for package in $(grep -v '^#' "$from_the_system"); do
  dpkg-query -L "$package:$architecture" 2>/dev/null || true
done | grep -E '/[^/]+\.so(\.[0-9]+)*$' | sed 's|.*/||' | sort -u >"$work/system"
[ -s "$work/system" ] || fail "none of the packages of $from_the_system is installed"

# Run paths: none of the new kind, and the old kind only where it leads to lib/.
real_lib=$(readlink -f "$folder/lib")
while IFS= read -r -d '' file; do
  [ "$(head -c 4 "$file" | tr -d '\0')" = "$(printf '\177ELF')" ] || continue
  relative=${file#"$folder"/}
  readelf -d "$file" | grep -q '(RUNPATH)' && fail "$relative has a DT_RUNPATH"
  rpath=$(readelf -d "$file" | sed -n 's/.*(RPATH).*\[\(.*\)\]/\1/p')
  case "$relative" in
    lib/zor-setup | lib/libzor-wayland-dialogs.so | plugins/*)
      [ -n "$rpath" ] || { fail "$relative has no DT_RPATH"; continue; }
      IFS=: read -ra entries <<<"$rpath"
      for entry in "${entries[@]}"; do
        [[ $entry == '$ORIGIN'* ]] || fail "$relative has a run path that is not relative to it: $entry"
        [ "$(readlink -f "$(dirname "$file")${entry#'$ORIGIN'}")" = "$real_lib" ] ||
          fail "$relative has a run path that does not lead to lib/: $entry"
      done
      ;;
    *) [ -z "$rpath" ] || fail "$relative has a DT_RPATH: $rpath" ;;
  esac
done < <(find "$folder" -type f -print0)

# What the program and the plugins need is in the folder, or the system's.
[ -f "$folder/lib/libzor-wayland-dialogs.so" ] || fail "no Wayland dialog module in lib/"
for file in "$folder/lib/zor-setup" "$folder/lib/libzor-wayland-dialogs.so" "$folder"/plugins/*/*.so; do
  while read -r soname arrow path _; do
    [ "$arrow" = "=>" ] || continue
    [ "$path" != not ] || { fail "${file#"$folder"/} needs $soname, which is not found"; continue; }
    case "$(readlink -f "$path" 2>/dev/null)" in
      "$real_lib"/*) ;;
      *) grep -qxF "$soname" "$work/system" || fail "${file#"$folder"/} takes $soname from $path" ;;
    esac
  done < <(env -u LD_LIBRARY_PATH -u LD_PRELOAD ldd "$file")
done

# Qt's translations, every language's, as the build's Qt has them; qt.conf
# names their folder.
(cd "$qt_translations" 2>/dev/null && find . -maxdepth 1 -name 'qtbase_*.qm' -printf '%P\n' | LC_ALL=C sort) >"$work/qt-translations" || true
[ -s "$work/qt-translations" ] || fail "no qtbase_*.qm in $qt_translations (qt6-translations-l10n is not installed)"
(cd "$folder/translations" 2>/dev/null && find . -type f -printf '%P\n' | LC_ALL=C sort) >"$work/translations" || true
if ! diff -u "$work/qt-translations" "$work/translations" >"$work/difference"; then
  fail "translations/ differs from Qt's qtbase_*.qm (- missing, + not Qt's):"
  sed -n '3,$p' "$work/difference" | grep '^[-+]' >&2
fi
while read -r translation; do
  [ ! -f "$folder/translations/$translation" ] || cmp -s "$qt_translations/$translation" "$folder/translations/$translation" ||
    fail "translations/$translation differs from Qt's"
done <"$work/qt-translations"
grep -qxE 'Prefix *= *\.\.' "$folder/lib/qt.conf" || fail "lib/qt.conf does not lead Qt to the folder"
grep -qxE 'Translations *= *translations' "$folder/lib/qt.conf" || fail "lib/qt.conf does not lead Qt to translations/"

# Each package's copyright file.
while read -r package _ _ source_package; do
  source_package=${source_package%)}
  [ -s "$folder/licenses/$source_package" ] || fail "no copyright file for $package (licenses/$source_package)"
done <"$folder/licenses/PACKAGES"
[ "$(wc -l <"$folder/licenses/PACKAGES")" -gt 0 ] || fail "licenses/PACKAGES lists no package"
grep -q '^qt6-translations-l10n ' "$folder/licenses/PACKAGES" ||
  fail "licenses/PACKAGES does not name qt6-translations-l10n, which the translations come from"

[ "$failures" -eq 0 ] || exit 1
echo "$name: $(awk 'END { print NR }' "$folder/MANIFEST") files as listed, run paths and dependencies in the folder"
