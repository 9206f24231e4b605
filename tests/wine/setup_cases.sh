# Sourced by the Wine tests that drive setup through its cases
# (run_wine_e2e.sh, run_wine_names.sh), after wine_session.sh: the current
# build and its payload, running a case, and what a case left on drive C:.
#
#   use_build ARCH:DIR               the build the cases run ($arch, $setup_exe,
#                                    $driver_exe, $originals) and its payload,
#                                    packed here ($payload, $partial_payload)
#   run_case NAME FOLDER SCRIPT [PROGRAM]
#                                    one case: setup (or PROGRAM) from FOLDER, the
#                                    driver with SCRIPT; sets setup_exit, driver_exit
#   snapshot                         what drive C: holds, but the user profiles
#   holds_exactly FOLDER NAME...     the folder holds exactly those files
#   finish_cases                     the total time, and the logs when a check failed;
#                                    exits 0 when every check passed, 1 otherwise
# and the texts of setup's message boxes.

# Lists what a case could have written to drive C: everything but the user
# profiles, which Wine itself keeps writing to.
snapshot() {
  find "$drive_c" -path "$drive_c/users" -prune -o -print | sort
}

# run_case NAME PAYLOAD_FOLDER DRIVER_SCRIPT [PROGRAM]: starts the current
# build's setup (or PROGRAM) from the payload folder, runs its driver with the
# script and waits for setup to end. Sets setup_exit and driver_exit.
run_case() {
  local name=$arch-$1 folder=$2 script=$3 program=${4:-$setup_exe}
  echo "case $name"
  wine_run_with_driver "$folder" "$program" "$work/setup-$name.log" "$work/driver-$name.log" "$script"
  grep -E '^(driver: [a-z]+ layout|driver: backdrop|driver: credit line|FAIL)' "$work/driver-$name.log" |
    sed 's/^/  /'
  echo "  zor-setup exit code $setup_exit, driver exit code $driver_exit ($(elapsed))"
}

readonly FOLDER_QUESTION="Specified directory does not exist! Would you like to create it?"
readonly FOLDER_ERROR="Setup was unable to create the specified directory! Please make sure it is a valid path and that you have the appropriate permissions."
readonly COPY_FAILURE="Setup was unable to copy the ZOR files. Please ensure that you have enough free disk space, and that you have the appropriate access privelages."
readonly CANCEL_QUESTION="Are you sure you wish to cancel ZOR Setup?"

# The folder holds exactly the files named.
holds_exactly() {
  local folder=$1
  shift
  local listing
  listing=$(cd "$folder" 2>/dev/null && ls -A | sort)
  [ "$listing" = "$(printf '%s\n' "$@" | sort)" ] && return 0
  echo "  $folder holds: $(echo $listing)"
  return 1
}

# use_build ARCH:DIR: the build that the cases run, and its payload, packed
# here by our packer from its stand-in's three files. Every packed file must
# be in the compressed format (the expansion library copies any other file as
# it is, which would hide a packer that does not compress).
use_build() {
  arch=${1%%:*}
  local dir=${1#*:}
  setup_exe=$dir/src/zor-setup.exe
  driver_exe=$dir/tests/windows/zor-driver.exe
  originals=$dir/demo/windows
  payload=$work/$arch/payload
  partial_payload=$work/$arch/payload-without-help
  [ -d "$payload" ] && return 0
  mkdir -p "$payload" "$partial_payload"
  local szdd_magic pair original packed
  szdd_magic=$(printf 'SZDD\x88\xf0\x27\x33' | od -An -tx1)
  for pair in ZOR.exe:ZOR.ex_ ZOR.hlp:ZOR.hl_ ZOR.cnt:ZOR.cn_; do
    original=${pair%%:*}
    packed=${pair##*:}
    if ! "$packer" "$originals/$original" "$payload/$packed" >"$work/pack.log" 2>&1; then
      echo "FAIL: the packer failed on $original"; cat "$work/pack.log"; exit 1
    fi
    if [ "$(head -c 8 "$payload/$packed" | od -An -tx1)" != "$szdd_magic" ]; then
      echo "FAIL: $packed is not in the compressed format"; exit 1
    fi
  done
  cp "$payload/ZOR.ex_" "$payload/ZOR.cn_" "$partial_payload/"
}

finish_cases() {
  echo "total $(elapsed)"
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed; logs:"
    for log in "$work"/setup-*.log "$work"/driver-*.log; do
      echo "--- $(basename "$log")"
      grep -v 'wine32' "$log"
    done
    exit 1
  fi
  echo "all cases passed"
  exit 0
}
