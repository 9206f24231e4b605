#!/usr/bin/env bash
# Signing the Windows programs as a vendor does, with a throwaway certificate
# authority: packaging/windows/package.sh, given a PKCS#12 file and its password
# (and a time-stamp server), signs both programs before they go into the zips.
#
#   run_signing.sh --build=x64:DIR --build=x86:DIR --packer=PATH --check=PATH --version=VERSION
#
# DIR is a Windows build folder, PATH the payload packer, --check the tool
# that checks a program file (check-windows-program). Checks, for each build's
# program as it comes out of its zip:
#   - osslsigncode verify, with the throwaway authority as the only trusted
#     one, accepts the signature and its RFC 3161 time stamp (from a time-stamp
#     server of our own on this machine, run by openssl ts)
#   - with one byte of the program flipped, it is refused
#   - with its signature removed, the program is the unsigned build sealed
#     with the zip's payload (zor-pack --seal), byte for byte (a vendor can
#     show that a signed program is the build of a commit)
#   - the signed program passes the program checks (its hardening, manifest
#     and version, and now a seal and a signature)
#   - a signing setup given by halves is refused, never shipped unsigned
# and then the signed programs run the Wine planting scenario
# (tests/wine/run_wine_planting.sh: start, folder picker, install, ZOR.exe
# started, no planted DLL loaded).
# Exits 77 (skipped) when openssl, osslsigncode, python3 or unzip is missing or
# no build is there, 0 when every check passes, 1 otherwise.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
builds=()
packer=""
check_tool=""
version=""
for argument in "$@"; do
  case $argument in
    --build=x64:* | --build=x86:*) builds+=("${argument#--build=}") ;;
    --packer=*) packer=$(realpath -m "${argument#*=}") ;;
    --check=*) check_tool=$(realpath -m "${argument#*=}") ;;
    --version=*) version=${argument#*=} ;;
    *) echo "usage: $0 --build=x64|x86:DIR... --packer=PATH --check=PATH --version=VERSION" >&2; exit 2 ;;
  esac
done

source "$here/../checks.sh"

for tool in openssl osslsigncode unzip zip cmp; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (Debian packages: openssl osslsigncode unzip zip)"
done
# The time-stamp server: Debian's python3, not one of a user's environments.
python=$(command -v /usr/bin/python3 python3 | head -n 1)
[ -n "$python" ] || skip "python3 is not installed (Debian package python3)"
[ -x "$packer" ] || skip "the payload packer is not built: $packer"
[ -x "$check_tool" ] || skip "the program check is not built: $check_tool"

present=()
for build in "${builds[@]}"; do
  dir=$(realpath -m "${build#*:}")
  if [ -f "$dir/src/zor-setup.exe" ]; then
    present+=("${build%%:*}:$dir")
  else
    echo "SKIPPED ${build%%:*}: $dir/src/zor-setup.exe is missing (build it with packaging/windows/build.sh)"
  fi
done
[ ${#present[@]} -gt 0 ] || skip "no Windows build is there"

work=$(mktemp -d "${TMPDIR:-/tmp}/zor-signing.XXXXXX")
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# --- the throwaway authority, the vendor's certificate, the time stamps ------
pki=$work/pki
mkdir -p "$pki"
cat >"$pki/openssl.cnf" <<'EOF'
[req]
distinguished_name = name
[name]
[authority]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[code_signing]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[time_stamping]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, timeStamping
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[tsa]
default_tsa = zor_tsa
[zor_tsa]
serial = time-stamps.serial
signer_cert = time-stamps.pem
signer_key = time-stamps.key
certs = authority.pem
default_policy = 1.3.6.1.4.1.99999.1
digests = sha256, sha384, sha512
signer_digest = sha256
accuracy = secs:1
ess_cert_id_alg = sha256
EOF
# certificate NAME SUBJECT EXTENSIONS: a key and a certificate that the
# authority issues.
certificate() {
  openssl req -new -newkey rsa:2048 -nodes -keyout "$pki/$1.key" -out "$pki/$1.csr" -subj "$2" \
    -config "$pki/openssl.cnf" &&
    openssl x509 -req -in "$pki/$1.csr" -CA "$pki/authority.pem" -CAkey "$pki/authority.key" -CAcreateserial \
      -days 2 -extfile "$pki/openssl.cnf" -extensions "$3" -out "$pki/$1.pem"
}
readonly PASSWORD='throwaway pass; with "quotes" & $symbols'
if ! {
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$pki/authority.key" -out "$pki/authority.pem" -days 2 \
    -subj '/CN=ZOR Throwaway Test Authority' -config "$pki/openssl.cnf" -extensions authority &&
    certificate vendor '/O=The ZOR Team/CN=The ZOR Team (test)' code_signing &&
    certificate time-stamps '/CN=ZOR Throwaway Time Stamps' time_stamping &&
    openssl pkcs12 -export -inkey "$pki/vendor.key" -in "$pki/vendor.pem" -certfile "$pki/authority.pem" \
      -passout "fd:3" -out "$pki/vendor.p12" 3<<<"$PASSWORD"
} >"$work/pki.log" 2>&1; then
  echo "FAIL: could not make the throwaway certificates"
  cat "$work/pki.log"
  exit 1
fi
echo 01 >"$pki/time-stamps.serial"

# An RFC 3161 time-stamp server on this machine: each request is answered by
# openssl ts with the time-stamping certificate.
cat >"$work/time_stamps.py" <<'EOF'
import http.server, os, subprocess, sys, tempfile

class TimeStamps(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        request = self.rfile.read(int(self.headers["Content-Length"]))
        with tempfile.TemporaryDirectory() as folder:
            query, reply = os.path.join(folder, "query"), os.path.join(folder, "reply")
            with open(query, "wb") as f:
                f.write(request)
            done = subprocess.run(["openssl", "ts", "-reply", "-config", "openssl.cnf",
                                   "-queryfile", query, "-out", reply], capture_output=True)
            if done.returncode != 0:
                sys.stderr.write(done.stderr.decode())
                self.send_error(500)
                return
            with open(reply, "rb") as f:
                answer = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)

    def log_message(self, *arguments):
        pass

server = http.server.HTTPServer(("127.0.0.1", 0), TimeStamps)
print(server.server_address[1], flush=True)
server.serve_forever()
EOF
(cd "$pki" && exec "$python" "$work/time_stamps.py") >"$work/port" 2>"$work/time-stamps.log" &
server_pid=$!
for _ in $(seq 100); do
  [ -s "$work/port" ] && break
  sleep 0.1
done
port=$(head -n 1 "$work/port")
[[ $port =~ ^[0-9]+$ ]] || { echo "FAIL: the time-stamp server did not start"; cat "$work/time-stamps.log"; exit 1; }

# --- signing -----------------------------------------------------------------
package_arguments=(--dist="$work/dist" --packer="$packer")
for build in "${present[@]}"; do
  label=$([ "${build%%:*}" = x64 ] && echo win64 || echo win32)
  package_arguments+=(--build="$label:${build#*:}")
done
echo "signing: packaging/windows/package.sh with ZOR_SIGN_PKCS12, ZOR_SIGN_PASSWORD, ZOR_SIGN_TIMESTAMP_URL"
if ! ZOR_SIGN_PKCS12=$pki/vendor.p12 ZOR_SIGN_PASSWORD=$PASSWORD ZOR_SIGN_TIMESTAMP_URL=http://127.0.0.1:$port/ \
  bash "$repo/packaging/windows/package.sh" "${package_arguments[@]}" >"$work/package.log" 2>&1; then
  echo "FAIL: packaging with signing failed"
  cat "$work/package.log" "$work/time-stamps.log"
  exit 1
fi
sed 's/^/  /' "$work/package.log"

verify() {
  osslsigncode verify -CAfile "$pki/authority.pem" -TSA-CAfile "$pki/authority.pem" -in "$1" >"$1.verify" 2>&1
}
accepted() {
  verify "$1" && grep -q '^Timestamp Server Signature verification: ok' "$1.verify" && return 0
  grep -E 'verification|MISMATCH|Failed|Error' "$1.verify" | head -n 5 | sed 's/^/    /'
  return 1
}
refused() {
  ! verify "$1"
}

# The program checks, whose every line is shown when one fails.
checked() {
  "$check_tool" "$@" >"$work/check.log" 2>&1 && return 0
  sed 's/^/    /' "$work/check.log"
  return 1
}

signed_programs=()
for build in "${present[@]}"; do
  arch=${build%%:*}
  dir=${build#*:}
  label=$([ "$arch" = x64 ] && echo win64 || echo win32)
  echo "--- $arch"
  zip=$(ls "$work"/dist/*-"$label".zip)
  mkdir -p "$work/$arch"
  unzip -q "$zip" -d "$work/$arch"
  program=$work/$arch/zor-setup.exe
  signed_programs+=("--program=$arch:$program")
  check "$(basename "$zip"): the program's signature and time stamp are accepted" accepted "$program"
  cp "$program" "$work/$arch/flipped.exe"
  # A byte of the code section, which the signature covers.
  offset=$((0x600))
  byte=$(od -An -tu1 -j "$offset" -N 1 "$program" | tr -d ' ')
  printf "\\$(printf '%03o' $((byte ^ 1)))" | dd of="$work/$arch/flipped.exe" bs=1 seek="$offset" conv=notrunc 2>/dev/null
  check "with one byte flipped the signature is refused" refused "$work/$arch/flipped.exe"
  osslsigncode remove-signature -in "$program" -out "$work/$arch/unsigned.exe" >/dev/null 2>&1
  # The zip's program is the build's, sealed with the zip's payload.
  cp "$dir/src/zor-setup.exe" "$work/$arch/sealed.exe"
  "$packer" --seal "$work/$arch/sealed.exe" "$work/$arch/ZOR.ex_" "$work/$arch/ZOR.hl_" "$work/$arch/ZOR.cn_" \
    >/dev/null 2>&1
  check "with its signature removed the program is the unsigned build sealed with the zip's payload" \
    cmp -s "$work/$arch/unsigned.exe" "$work/$arch/sealed.exe"
  "$packer" --show-seal "$program" | sed "s|^$work/||; s/^/    /"
  check "the signed program passes the program checks, with its signature" \
    checked "$program" --architecture="$arch" --version="$version" --signed --sealed
done

# Half a signing setup: refused with a message, no zip made.
half=$(ZOR_SIGN_PKCS12=$pki/vendor.p12 bash "$repo/packaging/windows/package.sh" --dist="$work/half" \
  --packer="$packer" --build="x:${present[0]#*:}" 2>&1)
code=$?
check "ZOR_SIGN_PKCS12 without ZOR_SIGN_PASSWORD is refused" test "$code" -ne 0 -a ! -e "$work/half"
echo "    $half"
# A wrong password: signing fails, and says so.
wrong=$(ZOR_SIGN_PKCS12=$pki/vendor.p12 ZOR_SIGN_PASSWORD=wrong bash "$repo/packaging/windows/package.sh" \
  --dist="$work/wrong" --packer="$packer" --build="x:${present[0]#*:}" 2>&1)
code=$?
check "a wrong password fails the packaging" test "$code" -ne 0 -a -z "$(ls "$work/wrong" 2>/dev/null)"
echo "    $(grep -m1 'failed' <<<"$wrong")"
echo "signing checks: $(elapsed)"

# --- the signed programs under Wine -----------------------------------------
wine_arguments=(--packer="$packer" "${signed_programs[@]}")
for build in "${present[@]}"; do
  wine_arguments+=(--build="$build")
done
bash "$repo/tests/wine/run_wine_planting.sh" "${wine_arguments[@]}"
wine_code=$?
case $wine_code in
  0) echo "  ok: the signed programs pass the Wine scenario" ;;
  77) echo "  (the Wine scenario is skipped here)" ;;
  *) echo "  FAIL: the signed programs fail the Wine scenario"; failures=$((failures + 1)) ;;
esac

echo "total $(elapsed)"
[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
