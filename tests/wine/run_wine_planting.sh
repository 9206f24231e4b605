#!/usr/bin/env bash
# Planting test of the Windows setup program under Wine: copies of the DLLs
# that setup loads, put beside it in the folder it is started from (a
# Downloads folder, say), are never loaded, while setup works as ever.
#
#   run_wine_planting.sh --build=x64:DIR [--build=x86:DIR] --packer=PATH [--program=ARCH:EXE]...
#
# DIR is the build folder of a Windows build (mingw or mingw32 preset); PATH
# is the payload packer. --program runs that build's cases on EXE instead of
# DIR/src/zor-setup.exe (a signed copy, say). Exits 77 (skipped) when Wine,
# Xvfb, the packer or every build is missing, 0 when every case passes, 1
# otherwise.
#
# Wine is told to prefer a DLL found on the search path to its own
# (WINEDLLOVERRIDES=NAME=n,b): it then searches as Windows does, the program's
# folder first. The planted DLL (planted.dll of the build) leaves a marker
# beside itself when it is loaded; Wine's loader log (+loaddll) shows where
# each DLL came from. For each build:
#   1. positive control: a program that imports lz32 at load time loads the
#      planted lz32.dll (else the test could not see planting at all)
# The program runs sealed with the payload, as in the zips: its install
# checks the payload against the seal (with our own SHA-256, no DLL).
#   2. the DLLs that setup loads: setup runs the scenario once with nothing
#      planted (start, Browse... and Cancel in the folder picker, Continue,
#      Yes: the install expands the payload and starts ZOR.exe), and every
#      DLL it loads that Windows would take from the program's folder is
#      planted from then on
#   3. failing control: the program as it was before its start-up restricted
#      the DLL search (zor-setup-unguarded.exe) must fail the verdict
#   4. the program, and 5. the program as it starts where kernel32 has no
#      SetDefaultDllDirectories (zor-setup-fallback.exe): the scenario passes
#      and no planted DLL is loaded
set -uo pipefail

builds=()
programs=()
packer=""
for argument in "$@"; do
  case $argument in
    --build=x64:* | --build=x86:*)
      build=${argument#--build=}
      builds+=("${build%%:*}:$(realpath -m "${build#*:}")")
      ;;
    --program=x64:* | --program=x86:*)
      program=${argument#--program=}
      programs+=("${program%%:*}:$(realpath -m "${program#*:}")")
      ;;
    --packer=*) packer=$(realpath -m "${argument#*=}") ;;
    *) echo "usage: $0 --build=x64|x86:DIR... --packer=PATH [--program=x64|x86:EXE]..." >&2; exit 2 ;;
  esac
done

source "$(dirname "$0")/wine_session.sh"
wine_session_check_tools
[ -n "$packer" ] && [ -x "$packer" ] || skip "the payload packer (zor-pack) is not built: '${packer}'"
[ ${#builds[@]} -gt 0 ] || skip "no Windows build given"
wine_session_builds src/zor-setup.exe tests/windows/zor-driver.exe tests/windows/planted.dll \
  tests/windows/static-import-probe.exe tests/windows/zor-setup-unguarded.exe tests/windows/zor-setup-fallback.exe \
  demo/windows/ZOR.exe demo/windows/ZOR.hlp demo/windows/ZOR.cnt
[ ${#present[@]} -gt 0 ] || skip "no Windows build is complete"
for program in "${programs[@]}"; do
  [ -f "${program#*:}" ] || { echo "FAIL: ${program#*:} does not exist"; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zor-wine-planting.XXXXXX")
wine_session_start "${present[0]#*:}/tests/windows/zor-driver.exe"

# DLLs that are not planted, with the reason.
#  - Windows' known DLLs, and the DLLs they import, which Windows maps from its
#    system folder whatever lies beside a program. Wine has no such list: told
#    to prefer a planted kernel32.dll, it loads it. Planting them would test
#    Wine, not the program.
#  - Wine's own modules, which Windows does not have.
#  - version.dll: Wine's user32 imports it, so Wine's loader looks for it
#    while it binds the program's imports, before any of the program's code
#    runs. Windows' user32 does not import it.
readonly NOT_PLANTED='advapi32|bcryptprimitives|clbcatq|combase|comdlg32|coml2|difxapi|gdi32|gdi32full|gdiplus|imagehlp|imm32|kernel32|kernelbase|msctf|msvcp_win|msvcrt|normaliz|nsi|ntdll|ole32|oleaut32|psapi|rpcrt4|sechost|setupapi|shcore|shell32|shlwapi|ucrtbase|user32|win32u|wldap32|ws2_32|zlib1|version'
# What setup must be found to load under Wine in the scenario: the expansion
# library and the visual styles with what they import.
readonly MUST_LOAD='comctl32 lz32 msimg32 uxtheme'

readonly FOLDER_QUESTION="Specified directory does not exist! Would you like to create it?"
readonly CANCEL_QUESTION="Are you sure you wish to cancel ZOR Setup?"

# The DLLs loaded, from a loader log (WINEDEBUG=+pid,+loaddll): one
# lower-case path a line, as Wine printed it
# ("c:\windows\system32\uxtheme.dll"). By every process that wrote to the
# log, or by the one that loaded the program file named (zor-setup.exe).
loaded_paths() {
  local log=$1 lines pid
  lines=$(grep -a 'trace:loaddll:[a-z_]* Loaded L"' "$log")
  if [ -n "${2:-}" ]; then
    pid=$(grep -m1 -iF "\\$2\" at " <<<"$lines" | cut -d: -f1)
    lines=$(grep "^${pid:-none}:" <<<"$lines")
  fi
  sed -n 's/.* Loaded L"\([^"]*\)" at .*/\1/p' <<<"$lines" | sed 's/\\\\/\\/g' |
    tr '[:upper:]' '[:lower:]' | grep '\.dll$'
}

# The planted DLLs that were loaded from FOLDER, by marker or by the loader
# log LOG, one name a line.
planted_loads() {
  local folder=$1 log=$2 prefix
  prefix=$(windows_path "$folder" | tr '[:upper:]' '[:lower:]')'\'
  {
    loaded_paths "$log" | while read -r path; do
      [ "${path#"$prefix"}" != "$path" ] && echo "${path#"$prefix"}"
    done
    find "$folder" -maxdepth 1 -iname '*.loaded' -printf '%f\n' | sed 's/\.loaded$//' | tr '[:upper:]' '[:lower:]'
  } | sort -u
}

# plant FOLDER NAME...: planted.dll under each NAME.dll in the folder; sets
# the overrides that make Wine look there first.
plant() {
  local folder=$1 name overrides=""
  shift
  for name in "$@"; do
    cp "$planted_dll" "$folder/$name.dll"
    overrides="$overrides;$name=n,b"
  done
  planted_overrides=${overrides#;}
}

# scenario NAME PROGRAM install|cancel NAMES...: copies the program and the
# payload into a folder of their own with planted copies of NAMES, and runs
# setup there with Wine's loader log: the whole scenario, whose install is
# checked, or (cancel) start and Cancel alone. Sets scenario_ok (yes/no),
# scenario_folder and scenario_log.
scenario() {
  local name=$arch-$1 program=$2 kind=$3 script
  shift 3
  scenario_folder=$work/$name
  scenario_log=$work/setup-$name.log
  local target="C:\\Planted-$name" installed="$drive_c/Planted-$name"
  mkdir -p "$scenario_folder"
  cp "$program" "$scenario_folder/zor-setup.exe"
  cp "$payload"/* "$scenario_folder/"
  planted_overrides=""
  [ $# -eq 0 ] || plant "$scenario_folder" "$@"
  echo "case $name: $(basename "$program")${1:+, planted: $*}"
  if [ "$kind" = install ]; then
    script="wait-dialog; click 1002; cancel-picker; set-folder \"$target\"; click 1004;
      expect-box \"ZOR Setup\" \"$FOLDER_QUESTION\" yes; wait-closed"
  else
    script="wait-dialog; click 1006; expect-box \"ZOR Setup\" \"$CANCEL_QUESTION\" yes; wait-closed"
  fi
  wine_run_with_driver "$scenario_folder" zor-setup.exe "$scenario_log" "$work/driver-$name.log" "$script" \
    WINEDEBUG=+pid,+loaddll "WINEDLLOVERRIDES=$planted_overrides;$WINEDLLOVERRIDES"
  scenario_ok=yes
  local problem=""
  if [ "$driver_exit" -ne 0 ]; then
    problem="the driver failed: $(grep -m1 '^FAIL' "$work/driver-$name.log")"
  elif [ "$setup_exit" -ne 0 ]; then
    problem="setup exited with $setup_exit"
  elif [ "$kind" = cancel ]; then
    :
  elif ! cmp -s "$originals/ZOR.exe" "$installed/ZOR.exe" || ! cmp -s "$originals/ZOR.hlp" "$installed/ZOR.hlp" ||
    ! cmp -s "$originals/ZOR.cnt" "$installed/ZOR.cnt"; then
    problem="the payload was not installed in $target"
  elif ! appears "$installed/zor-started.txt"; then
    problem="ZOR.exe did not start"
  fi
  if [ -n "$problem" ]; then
    scenario_ok=no
    echo "  $problem"
  fi
  echo "  setup exit code $setup_exit, driver exit code $driver_exit ($(elapsed))"
}

# The verdict on a scenario: it passed, and no planted DLL was loaded.
verdict() {
  local loads
  loads=$(planted_loads "$scenario_folder" "$scenario_log" | paste -sd ' ')
  verdict_loads=$loads
  [ -z "$loads" ] || echo "  planted DLLs loaded: $loads"
  [ "$scenario_ok" = yes ] && [ -z "$loads" ]
}

# Where the program took its DLLs from, as the loader log has it.
list_loads() {
  echo "  $1 loaded:"
  loaded_paths "$scenario_log" zor-setup.exe | sed 's/^/    /'
}

# The program's seal names the payload's files with their sizes and digests.
is_sealed_with_payload() {
  local shown name
  shown=$("$packer" --show-seal "$setup_exe") || return 1
  echo "$shown" | sed 's/^/  /'
  grep -q ': sealed' <<<"$shown" || return 1
  for name in ZOR.ex_ ZOR.hl_ ZOR.cn_; do
    grep -q "^  $name *$(stat -c %s "$payload/$name") bytes  sha256 $(sha256sum "$payload/$name" | cut -d' ' -f1)\$" \
      <<<"$shown" || return 1
  done
}

for build in "${present[@]}"; do
  arch=${build%%:*}
  dir=${build#*:}
  setup_exe=$dir/src/zor-setup.exe
  for program in "${programs[@]}"; do
    [ "${program%%:*}" = "$arch" ] && setup_exe=${program#*:}
  done
  driver_exe=$dir/tests/windows/zor-driver.exe
  planted_dll=$dir/tests/windows/planted.dll
  originals=$dir/demo/windows
  payload=$work/$arch-payload
  mkdir -p "$payload"
  for pair in ZOR.exe:ZOR.ex_ ZOR.hlp:ZOR.hl_ ZOR.cnt:ZOR.cn_; do
    "$packer" "$originals/${pair%%:*}" "$payload/${pair##*:}" >/dev/null ||
      { echo "FAIL: the packer failed on ${pair%%:*}"; exit 1; }
  done
  # Setup as it ships, sealed with its payload: the build's program is sealed
  # here with the payload packed above (a program given with --program, taken
  # from a zip, is sealed already). The install then runs the seal's check.
  if [ "$setup_exe" = "$dir/src/zor-setup.exe" ]; then
    mkdir -p "$work/$arch-sealed"
    cp "$setup_exe" "$work/$arch-sealed/zor-setup.exe"
    setup_exe=$work/$arch-sealed/zor-setup.exe
    "$packer" --seal "$setup_exe" "$payload/ZOR.ex_" "$payload/ZOR.hl_" "$payload/ZOR.cn_" >"$work/seal.log" 2>&1 ||
      { echo "FAIL: could not seal the program"; cat "$work/seal.log"; exit 1; }
  fi
  echo "--- $arch: $setup_exe"
  check "the program is sealed with the payload" is_sealed_with_payload

  # 1. The positive control.
  probe=$work/$arch-probe
  mkdir -p "$probe"
  cp "$dir/tests/windows/static-import-probe.exe" "$probe/"
  plant "$probe" lz32
  (cd "$probe" && WINEDEBUG=+pid,+loaddll WINEDLLOVERRIDES="$planted_overrides;$WINEDLLOVERRIDES" \
    timeout 60 "$WINE" static-import-probe.exe) >"$work/$arch-probe.log" 2>&1 </dev/null
  check "positive control: a program that imports lz32 at load time loads the planted copy" \
    test "$(planted_loads "$probe" "$work/$arch-probe.log")" = lz32.dll

  # 2. What setup loads, with nothing planted.
  scenario loads "$setup_exe" install
  check "the scenario passes with nothing planted" test "$scenario_ok" = yes
  list_loads zor-setup.exe
  names=$(loaded_paths "$scenario_log" zor-setup.exe | sed 's/.*\\//; s/\.dll$//' | grep -vxE "$NOT_PLANTED" | sort -u)
  echo "  planted from now on: $(echo $names)"
  for name in $MUST_LOAD; do
    check "$name is among them" grep -qx "$name" <<<"$names"
  done
  # shellcheck disable=SC2086 # one word a name
  set -- $names

  # 3. The failing control. The planted copies export nothing: the program
  # is only started and cancelled, which loads them already (the picker and
  # the install would call into them).
  scenario unguarded "$dir/tests/windows/zor-setup-unguarded.exe" cancel "$@"
  list_loads zor-setup-unguarded.exe
  if verdict; then
    check "failing control: the verdict finds the unguarded program's planted loads" false
  else
    check "failing control: the verdict finds the unguarded program's planted loads (lz32 among them)" \
      grep -qw lz32.dll <<<"$verdict_loads"
  fi

  # 4. and 5.
  scenario planted "$setup_exe" install "$@"
  list_loads zor-setup.exe
  check "zor-setup.exe works and loads no planted DLL" verdict
  scenario fallback "$dir/tests/windows/zor-setup-fallback.exe" install "$@"
  check "without SetDefaultDllDirectories: zor-setup works and loads no planted DLL" verdict
done

echo "total $(elapsed)"
if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed; driver logs:"
  for log in "$work"/driver-*.log; do
    echo "--- $(basename "$log")"
    cat "$log"
  done
  exit 1
fi
echo "all cases passed"
