#!/usr/bin/env bash
# Builds the self-contained Linux folder of the setup program, which a vendor
# ships beside the payload and which runs where Qt is not installed, and its
# archive:
#
#   build/dist/zor-setup-VERSION-linux-ARCH.tar.gz, which unpacks to
#   zor-setup-VERSION-linux-ARCH/
#     zor-setup                  what a user starts (target zor-setup-launcher):
#                                checks the system, chooses the C++ runtime,
#                                then starts lib/zor-setup
#     lib/zor-setup              the program (target zor-setup-bundled)
#     lib/qt.conf                Qt's folders, beside the program
#     ZOR.ex_ ZOR.hl_ ZOR.cn_    the demo payload, whose stand-in needs no Qt
#                                (target demo-payload-x11)
#     lib/                       the libraries it needs, and its Wayland
#                                dialog module (libzor-wayland-dialogs.so)
#     lib/fallback/              the build machine's C++ runtime (libstdc++,
#                                libgcc_s), for systems whose own is older
#     plugins/                   the Qt plugins it loads
#     translations/              Qt's translations of its own words, for
#                                every language Qt has (qtbase_*.qm): the
#                                boxes' buttons and the folder picker speak
#                                the user's language
#     licenses/                  the copyright file of each Debian source
#                                package that lib/ and plugins/ come from,
#                                and PACKAGES, their names and versions;
#                                common-licenses/, every license text those
#                                refer to (packaging/linux-folder/sbom.py)
#     LICENSE                    the project's license
#     zor-setup.spdx.json        the SBOM (SPDX 2.3), from dpkg
#                                (packaging/linux-folder/sbom.py)
#     MANIFEST                   the SHA-256 of every file but the payload
#                                (sha256sum -c MANIFEST checks them)
#
# The libraries are found from the ELF dependencies of the program and of the
# plugins (ldd, on this machine), with libXcursor, which Qt's X11 platform
# opens while it runs. Only the packages of from-the-system (beside this
# script) stay outside: the C library, the C++ runtime, libexpat and the graphics stack's
# dispatch libraries; the C++ runtime is carried as a fallback outside the
# loader's path, which the launcher adds where the system's is older. The
# libraries are the system's files, unchanged, under their sonames, but for
# the ICU data library, which is rebuilt with the collation data alone (see
# trim_icu_data). The program and the plugins get a run path to lib/ relative
# to themselves ($ORIGIN, $ORIGIN/../../lib) as DT_RPATH, which the
# dynamic loader searches before LD_LIBRARY_PATH, for them and for every
# library loaded below them (none of which has a DT_RUNPATH, which would end
# that).
#
# Prints the archive's size, the folder's, each library with what needs it,
# and what the folder needs of the system (needs.sh, beside this script,
# which fails the build when a file needs more than the folder's floor).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

# The Qt plugins the program loads, by their paths below Qt's plugin folder.
plugins=(
  platforms/libqxcb.so                                          # X11
  platforms/libqwayland-generic.so                              # Wayland
  platforms/libqwayland-egl.so                                  # Wayland, when the session asks for wayland-egl
  wayland-shell-integration/libxdg-shell.so                     # windows' roles on Wayland
  wayland-decoration-client/libbradient.so                      # title bars where the compositor draws none
  platforminputcontexts/libcomposeplatforminputcontextplugin.so # dead keys and compose sequences
  platforminputcontexts/libibusplatforminputcontextplugin.so    # input methods (QT_IM_MODULE=ibus)
)
# Libraries that Qt opens by name while it runs, which no ELF dependency names.
loaded_by_name=(libXcursor.so.1)

bash scripts/deps.sh bundle

cmake --preset default >/dev/null
cmake --build --preset default --target zor-setup-bundled zor-setup-launcher demo-payload-x11

build=build/default
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=zor-setup-$version-linux-$(uname -m)
folder_build=$build/packaging/linux-folder
qt_plugins=$(cat "$folder_build/qt-plugins-folder.txt")
qt_translations=$(cat "$folder_build/qt-translations-folder.txt")
work=$root/$folder_build/work
staging=$folder_build/$name
archive=build/dist/$name.tar.gz
rm -rf "$work" "$staging"
mkdir -p "$work" "$staging/lib" "$staging/plugins" "$staging/translations" "$staging/licenses" build/dist

fail() {
  echo "build-linux-bundle: $*" >&2
  exit 1
}

# The sonames of the libraries that stay outside (the native architecture's:
# Wine's 32-bit support installs some of those packages for i386 too).
architecture=$(dpkg --print-architecture)
for package in $(grep -v '^#' packaging/linux-folder/from-the-system); do
  dpkg-query -L "$package:$architecture" 2>/dev/null || true
done | grep -E '/[^/]+\.so(\.[0-9]+)*$' | sed 's|.*/||' | sort -u >"$work/system"

# "soname path" for each library a file needs, directly or not.
dependencies() {
  env -u LD_LIBRARY_PATH -u LD_PRELOAD ldd "$1" | awk -v file="$1" '
    $2 == "=>" && $3 == "not" { print "build-linux-bundle: " file " needs " $1 ", which is not found" > "/dev/stderr"; failed = 1 }
    $2 == "=>" && $3 != "not" { print $1, $3 }
    END { exit failed }'
}

# The program, stripped of its debugging information, its Wayland dialog
# module (which it loads from lib/ beside it), and the plugins.
strip --strip-all -o "$staging/lib/zor-setup" "$folder_build/zor-setup-bundled"
strip --strip-all -o "$staging/zor-setup" "$folder_build/zor-setup-launcher"
# The launcher holds the C library's static archive (libc6-dev, LGPL: its
# own source, packaging/linux-folder/launcher.c, is the project's, so a
# user can link it again).
"$(sed -n 's/^CMAKE_C_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")" -print-file-name=libc.a | xargs readlink -f >>"$work/sources"
strip --strip-all -o "$staging/lib/libzor-wayland-dialogs.so" "$build/src/libzor-wayland-dialogs.so"
chmod 644 "$staging/lib/libzor-wayland-dialogs.so"
cp packaging/linux-folder/qt.conf "$staging/lib/qt.conf"
for plugin in "${plugins[@]}"; do
  [ -f "$qt_plugins/$plugin" ] || fail "the Qt plugin $qt_plugins/$plugin is missing"
  mkdir -p "$staging/plugins/$(dirname "$plugin")"
  cp "$qt_plugins/$plugin" "$staging/plugins/$plugin"
  echo "$qt_plugins/$plugin" >>"$work/sources"
done

# Qt's translations of its own words (qtbase_*.qm; Debian package
# qt6-translations-l10n), every language's: qt.conf points Qt at them.
shopt -s nullglob
translations=("$qt_translations"/qtbase_*.qm)
shopt -u nullglob
[ ${#translations[@]} -gt 0 ] || fail "no Qt translations (qtbase_*.qm) in $qt_translations: install qt6-translations-l10n"
for translation in "${translations[@]}"; do
  cp "$translation" "$staging/translations/"
  chmod 644 "$staging/translations/$(basename "$translation")"
  readlink -f "$translation" >>"$work/sources"
done

roots=("$staging/lib/zor-setup" "$staging/lib/libzor-wayland-dialogs.so")
for plugin in "${plugins[@]}"; do roots+=("$staging/plugins/$plugin"); done
for soname in "${loaded_by_name[@]}"; do
  # awk reads to the end: an early exit would end ldconfig with SIGPIPE, which pipefail makes fatal.
  path=$(/sbin/ldconfig -p | awk -v name="$soname" '$1 == name && /x86-64/ && !found { print $NF; found = 1 }')
  [ -n "$path" ] || fail "$soname is not installed"
  echo "$soname $path" >>"$work/needed"
  roots+=("$path")
done
for file in "${roots[@]}"; do dependencies "$file"; done >>"$work/needed"
sort -u -o "$work/needed" "$work/needed"
while read -r soname path; do
  grep -qxF "$soname" "$work/system" && continue
  cp -L "$path" "$staging/lib/$soname"
  chmod 644 "$staging/lib/$soname"
  readlink -f "$path" >>"$work/sources"
done <"$work/needed"
# The C++ runtime the program is built with, as the fallback: each library
# in a folder of its own, so that the launcher can add either.
for soname in libstdc++.so.6 libgcc_s.so.1; do
  path=$(awk -v name="$soname" '$1 == name { print $2; exit }' "$work/needed")
  [ -n "$path" ] || fail "nothing needs $soname"
  mkdir -p "$staging/lib/fallback/${soname%%.so*}"
  cp -L "$path" "$staging/lib/fallback/${soname%%.so*}/$soname"
  chmod 644 "$staging/lib/fallback/${soname%%.so*}/$soname"
  readlink -f "$path" >>"$work/sources"
done

# The ICU data library holds every locale's data (some 30 MB). Qt uses ICU for
# collation (QCollator: the folder picker sorts names with it), case mapping
# (data built into libicuuc) and converters for encodings it does not know
# itself (none of the program's texts); it never uses ICU's locale data,
# which Qt carries itself. The library is rebuilt with the collation data
# (every language's order) and the alias table of the converters built into
# libicuuc.
trim_icu_data() {
  local library=$1 soname symbol value size offset="" package
  soname=$(basename "$library")
  symbol=$(nm -D --defined-only "$library" | awk '$3 ~ /^icudt[0-9]+_dat$/ { print $3 }')
  [ -n "$symbol" ] || fail "$library holds no ICU data"
  read -r value size < <(readelf -W --dyn-syms "$library" | awk -v name="$symbol" '$8 == name { print $2, $3 }')
  value=$((16#$value))
  size=$((size))
  # The file offset of the data: from the section that holds its address.
  while read -r address section_offset section_size; do
    address=$((16#$address)) section_offset=$((16#$section_offset)) section_size=$((16#$section_size))
    if [ "$value" -ge "$address" ] && [ $((value + size)) -le $((address + section_size)) ]; then
      offset=$((value - address + section_offset))
    fi
  done < <(readelf -W -S "$library" | sed -n 's/^ *\[ *[0-9]*\] *[^ ]* *PROGBITS *\([0-9a-f]*\) \([0-9a-f]*\) \([0-9a-f]*\).*/\1 \2 \3/p')
  [ -n "$offset" ] || fail "cannot find the ICU data in $library"
  # icupkg wants the package's own name (icudt72l: little-endian) as the file's.
  package=${symbol%_dat}l
  mkdir -p "$work/icu-full" "$work/icu-trimmed"
  dd if="$library" of="$work/icu-full/$package.dat" bs=64K iflag=skip_bytes,count_bytes skip="$offset" count="$size" \
    status=none
  icupkg -l "$work/icu-full/$package.dat" >"$work/icu-items.txt"
  grep -vE '^(coll/.*|cnvalias\.icu)$' "$work/icu-items.txt" >"$work/icu-dropped.txt"
  icupkg -r "$work/icu-dropped.txt" "$work/icu-full/$package.dat" "$work/icu-trimmed/$package.dat"
  cat >"$work/icu-data.s" <<EOF
	.section .rodata
	.balign 16
	.globl $symbol
	.type $symbol, @object
$symbol:
	.incbin "$work/icu-trimmed/$package.dat"
	.size $symbol, . - $symbol
	.section .note.GNU-stack, "", @progbits
EOF
  cc -shared -nostdlib -Wl,-soname,"$soname" -o "$library" "$work/icu-data.s"
  chmod 644 "$library"
  echo "ICU data: $(wc -l <"$work/icu-items.txt") items, $size bytes; kept $(($(wc -l <"$work/icu-items.txt") - $(wc -l <"$work/icu-dropped.txt"))) items, $(stat -c %s "$work/icu-trimmed/$package.dat") bytes"
}
shopt -s nullglob
icu_data=("$staging"/lib/libicudata.so.*)
[ ${#icu_data[@]} -le 1 ] || fail "more than one ICU data library: ${icu_data[*]}"
[ ${#icu_data[@]} -eq 0 ] || trim_icu_data "${icu_data[0]}"

patchelf --force-rpath --set-rpath '$ORIGIN' "$staging/lib/zor-setup"
patchelf --force-rpath --set-rpath '$ORIGIN' "$staging/lib/libzor-wayland-dialogs.so"
for plugin in "${plugins[@]}"; do
  patchelf --force-rpath --set-rpath '$ORIGIN/../../lib' "$staging/plugins/$plugin"
done

# The licenses: each source package's copyright file, and every package the
# files come from, with its version (its sources are Debian's).
sort -u "$work/sources" | while read -r source; do
  dpkg-query -S "$source" 2>/dev/null || dpkg-query -S "${source#/usr}" 2>/dev/null ||
    fail "$source belongs to no package"
done | sed 's/: .*//' | tr ', ' '\n\n' | sed '/^$/d' | sort -u >"$work/packages"
while read -r package; do
  read -r source_package package_version < <(dpkg-query -W -f '${source:Package} ${Version}\n' "$package")
  printf '%s %s (source %s)\n' "${package%%:*}" "$package_version" "$source_package" >>"$staging/licenses/PACKAGES"
  [ -f "$staging/licenses/$source_package" ] || cp "/usr/share/doc/${package%%:*}/copyright" "$staging/licenses/$source_package"
done <"$work/packages"

# Checks: no file below the program has a DT_RUNPATH, and each one's
# dependencies resolve to the folder's libraries or to the system's allowed
# ones.
while IFS= read -r -d '' file; do
  head -c 4 "$file" | grep -q "ELF" || continue
  if readelf -d "$file" | grep -q '(RUNPATH)'; then fail "${file#"$staging"/} has a DT_RUNPATH"; fi
done < <(find "$staging" -type f -print0)
for file in "$staging/lib/zor-setup" "$staging/lib/libzor-wayland-dialogs.so" "$staging"/plugins/*/*.so; do
  dependencies "$file" | while read -r soname path; do
    case "$(readlink -f "$path")" in
      "$(readlink -f "$staging")"/lib/*) ;;
      *) grep -qxF "$soname" "$work/system" || fail "${file#"$staging"/} takes $soname from $path" ;;
    esac
  done
done

# What the folder needs of the system: no more than its floor.
bash packaging/linux-folder/needs.sh "$staging" packaging/linux-folder/from-the-system >"$work/needs" ||
  fail "the folder needs more of the system than its floor (glibc 2.35, GCC 12's libstdc++)"

cp "$build"/demo-payload-x11/ZOR.ex_ "$build"/demo-payload-x11/ZOR.hl_ "$build"/demo-payload-x11/ZOR.cn_ "$staging/"
python3 packaging/linux-folder/sbom.py --folder="$staging" --sources="$work/sources" --build="$build" --source="$root"
# The MANIFEST, then the archive, with the time of the sources on every entry
# (SOURCE_DATE_EPOCH, else the last commit's): the same sources and packages
# make the same archive.
bash packaging/linux-folder/archive.sh "$staging" "$archive"

# What it carries and why: each library with the files that name it.
while IFS= read -r -d '' file; do
  { readelf -d "$file" 2>/dev/null || true; } | sed -n "s|.*(NEEDED).*\[\(.*\)\]|\1 ${file#"$staging"/}|p"
done < <(find "$staging/lib" "$staging/plugins" -type f -print0 | sort -z) >"$work/needed-by"
for soname in "${loaded_by_name[@]}"; do
  echo "$soname Qt's X11 platform (by name, while it runs)" >>"$work/needed-by"
done
echo "libzor-wayland-dialogs.so zor-setup (on the Wayland platform, while it runs)" >>"$work/needed-by"
echo "libraries, each with what needs it:"
for library in "$staging"/lib/*.so* "$staging"/lib/fallback/*/*; do
  soname=$(basename "$library")
  printf '  %-26s %s\n' "${library#"$staging"/lib/}" "$(awk -v name="$soname" '$1 == name { sub(/^[^ ]* /, ""); print }' \
    "$work/needed-by" | paste -sd ';' | sed 's/;/, /g')"
done
cat "$work/needs"
echo "translations: ${#translations[@]} files (qtbase_*.qm), $(du -cb "$staging"/translations/*.qm | tail -n 1 | cut -f 1) bytes"
echo "$staging: $(find "$staging" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }') bytes in $(find "$staging" -type f | wc -l) files"
echo "$archive: $(stat -c %s "$archive") bytes"
