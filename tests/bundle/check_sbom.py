#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The ZOR Team
# SPDX-License-Identifier: MIT
"""Checks the licenses and the SBOM of the self-contained Linux folder, from its
archive, against dpkg on this machine:

  check_sbom.py ARCHIVE --build=DIR --source=DIR

- zor-setup.spdx.json is an SPDX 2.3 document that describes the program, and
  lists every file of the folder (but itself and MANIFEST) with its SHA-1 and
  SHA-256, each file in exactly one package;
- every ELF file and Qt translation belongs either to the program (an ELF
  file whose build ID is that of a file of the build folder, DIR) or to a
  Debian package that dpkg has installed at the SBOM's version and that ships
  a file of that name; that package has its purl, supplier and declared
  license, the program depends on it, licenses/PACKAGES names it at the same
  version, its copyright file is licenses/SOURCE as dpkg installed it, and
  every license text that file refers to is in licenses/common-licenses as
  this machine has it;
- LICENSE is the project's;
- packaging/linux-folder/sources.sh --list names the source package and version of
  each Debian package of the SBOM, as dpkg records them, and nothing else.
The same checks must then fail on copies of the folder with a library added
without its package, and with a package's version changed in the SBOM.
Exits 77 (skipped) when there is no archive, 0 when all passes, 1 otherwise.
"""

import argparse
import functools
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import urllib.parse

SBOM = "zor-setup.spdx.json"


def is_elf(path):
    with open(path, "rb") as f:
        return f.read(4) == b"\x7fELF"


def build_id(path):
    out = subprocess.run(["readelf", "-n", path], capture_output=True, text=True).stdout
    match = re.search(r"Build ID: ([0-9a-f]+)", out)
    return match.group(1) if match else None


def digest(path, algorithm):
    h = hashlib.new(algorithm)
    with open(path, "rb") as f:
        h.update(f.read())
    return h.hexdigest()


@functools.lru_cache(maxsize=None)
def dpkg(*arguments):
    done = subprocess.run(["dpkg-query", *arguments], capture_output=True, text=True)
    return done.stdout if done.returncode == 0 else None


def build_ids_of(build):
    ids = set()
    for root, dirs, files in os.walk(build):
        dirs[:] = [d for d in dirs if d not in ("CMakeFiles", "work") and not d.startswith("zor-setup-")]
        for name in files:
            path = os.path.join(root, name)
            if name.endswith((".o", ".a")) or os.path.islink(path) or not os.path.isfile(path):
                continue
            if is_elf(path):
                identifier = build_id(path)
                if identifier:
                    ids.add(identifier)
    return ids


def check_folder(folder, own_ids, source, sources_script):
    failures = []
    fail = failures.append
    try:
        with open(os.path.join(folder, SBOM)) as f:
            document = json.load(f)
    except (OSError, ValueError) as error:
        return ["no readable %s: %s" % (SBOM, error)]

    for key, value in (("spdxVersion", "SPDX-2.3"), ("dataLicense", "CC0-1.0"), ("SPDXID", "SPDXRef-DOCUMENT")):
        if document.get(key) != value:
            fail("%s is %r, not %r" % (key, document.get(key), value))
    if not document.get("documentNamespace") or not re.fullmatch(
            r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", document.get("creationInfo", {}).get("created", "")):
        fail("the document has no namespace or creation time")
    packages = {p["SPDXID"]: p for p in document.get("packages", [])}
    files = {f["SPDXID"]: f for f in document.get("files", [])}
    ids = [p["SPDXID"] for p in document.get("packages", [])] + [f["SPDXID"] for f in document.get("files", [])]
    if len(ids) != len(set(ids)):
        fail("SPDX identifiers repeat")
    relationships = {(r["spdxElementId"], r["relationshipType"], r["relatedSpdxElement"])
                     for r in document.get("relationships", [])}
    for element, _, related in relationships:
        for identifier in (element, related):
            if identifier != "SPDXRef-DOCUMENT" and identifier not in packages and identifier not in files:
                fail("a relationship names %s, which the document lacks" % identifier)
    described = [related for element, kind, related in relationships
                 if element == "SPDXRef-DOCUMENT" and kind == "DESCRIBES"]
    if len(described) != 1 or packages.get(described[0], {}).get("name") != "zor-setup":
        fail("the document does not describe the program zor-setup")
        return failures
    program = described[0]

    # Every file, as it is, in one package.
    present = set()
    for root, _, names in os.walk(folder):
        for name in names:
            relative = os.path.relpath(os.path.join(root, name), folder)
            if relative not in (SBOM, "MANIFEST"):
                present.add(relative)
    by_name = {}
    for entry in files.values():
        by_name[entry["fileName"][2:] if entry["fileName"].startswith("./") else entry["fileName"]] = entry
    for missing in sorted(present - set(by_name)):
        fail("%s is not in the SBOM" % missing)
    for extra in sorted(set(by_name) - present):
        fail("the SBOM lists %s, which the folder lacks" % extra)
    for name in sorted(present & set(by_name)):
        sums = {c["algorithm"]: c["checksumValue"] for c in by_name[name].get("checksums", [])}
        path = os.path.join(folder, name)
        if sums.get("SHA256") != digest(path, "sha256") or sums.get("SHA1") != digest(path, "sha1"):
            fail("%s: its SHA-256 or SHA-1 in the SBOM is not the file's" % name)
    owner = {}
    for package in packages.values():
        for identifier in package.get("hasFiles", []):
            if identifier in owner:
                fail("%s is in two packages" % files.get(identifier, {}).get("fileName", identifier))
            owner[identifier] = package["SPDXID"]

    # PACKAGES: "name version (source NAME)".
    listed = {}
    try:
        with open(os.path.join(folder, "licenses", "PACKAGES")) as f:
            for line in f:
                fields = line.split()
                if len(fields) == 4:
                    listed[fields[0]] = (fields[1], fields[3].rstrip(")"))
    except OSError:
        fail("no licenses/PACKAGES")

    checked_packages = set()
    for name in sorted(present & set(by_name)):
        path = os.path.join(folder, name)
        if not (is_elf(path) or name.endswith(".qm")):
            continue
        package_id = owner.get(by_name[name]["SPDXID"])
        if package_id is None:
            fail("%s belongs to no package of the SBOM" % name)
            continue
        if package_id == program:
            if not is_elf(path) or build_id(path) not in own_ids:
                fail("%s is counted as the program's own, but was not built here" % name)
            continue
        package = packages[package_id]
        debian, version = package.get("name"), package.get("versionInfo")
        purls = [r["referenceLocator"] for r in package.get("externalRefs", []) if r.get("referenceType") == "purl"]
        binary = [p for p in purls if not p.endswith("?arch=source")]
        arch = binary[0].rsplit("?arch=", 1)[-1] if len(binary) == 1 else ""
        if len(binary) != 1 or binary[0] != "pkg:deb/debian/%s@%s?arch=%s" % (
                debian, urllib.parse.quote(version or "", safe=""), arch):
            fail("%s (for %s): its purl %s does not name it at its version" % (debian, name, binary))
        installed = dpkg("-W", "-f", "${Version}", "%s:%s" % (debian, arch))
        if installed != version:
            fail("%s: the SBOM says %s %s, dpkg has %s" % (name, debian, version, installed))
        contents = dpkg("-L", "%s:%s" % (debian, arch)) or ""
        if os.path.basename(name) not in {os.path.basename(line) for line in contents.splitlines()}:
            fail("%s: the package %s ships no file of that name" % (name, debian))
        if listed.get(debian, (None,))[0] != version:
            fail("%s: licenses/PACKAGES has %s at %s, the SBOM %s" % (name, debian, listed.get(debian), version))
        if package_id in checked_packages:
            continue
        checked_packages.add(package_id)
        if not re.match(r"(Organization|Person): \S", package.get("supplier", "")):
            fail("%s has no supplier" % debian)
        if not package.get("licenseDeclared"):
            fail("%s has no declared license" % debian)
        if (program, "DEPENDS_ON", package_id) not in relationships:
            fail("the program does not depend on %s" % debian)
        source_package = (dpkg("-W", "-f", "${source:Package}", "%s:%s" % (debian, arch)) or "").strip()
        copyright_file = os.path.join(folder, "licenses", source_package)
        if not os.path.isfile(copyright_file):
            fail("%s: no copyright file licenses/%s" % (debian, source_package))
            continue
        with open(copyright_file, "rb") as f:
            text = f.read()
        with open("/usr/share/doc/%s/copyright" % debian, "rb") as f:
            if f.read() != text:
                fail("licenses/%s is not %s's copyright file" % (source_package, debian))
        for license_name in sorted(set(re.findall(rb"/usr/share/common-licenses/([A-Za-z0-9][A-Za-z0-9.+_-]*[A-Za-z0-9+])",
                                                  text))):
            license_name = license_name.decode()
            copied = os.path.join(folder, "licenses", "common-licenses", license_name)
            if not os.path.isfile(copied):
                fail("licenses/%s refers to %s, which licenses/common-licenses lacks" % (source_package, license_name))
            elif digest(copied, "sha256") != digest("/usr/share/common-licenses/" + license_name, "sha256"):
                fail("licenses/common-licenses/%s is not this machine's text" % license_name)

    # A file linked statically (the launcher has no program interpreter): the
    # C library it carries is a package of the SBOM, linked into the program,
    # at dpkg's version, with its copyright file.
    for name in sorted(present & set(by_name)):
        path = os.path.join(folder, name)
        if not is_elf(path):
            continue
        headers = subprocess.run(["readelf", "-lW", path], capture_output=True, text=True).stdout
        segments = re.findall(r"^\s+([A-Z_]+)\s+0x", headers, re.M)
        if not segments or "INTERP" in segments or "DYNAMIC" in segments:
            continue
        archive = subprocess.run(["cc", "-print-file-name=libc.a"], capture_output=True, text=True).stdout.strip()
        owner_line = dpkg("-S", os.path.realpath(archive)) or ""
        libc_package = owner_line.split(": ")[0].strip()
        linked = [packages[related] for element, kind, related in relationships
                  if element == program and kind == "STATIC_LINK" and related in packages]
        match = [p for p in linked if p["name"] == libc_package.split(":")[0]]
        if not libc_package or not match:
            fail("%s is linked statically, and the SBOM links no %s into the program" % (name, libc_package or "libc.a"))
        elif match[0]["versionInfo"] != dpkg("-W", "-f", "${Version}", libc_package):
            fail("%s: the SBOM has %s at %s, dpkg another version" % (name, libc_package, match[0]["versionInfo"]))
        elif not os.path.isfile(os.path.join(folder, "licenses",
                                             dpkg("-W", "-f", "${source:Package}", libc_package) or "?")):
            fail("%s: no copyright file for %s" % (name, libc_package))

    with open(os.path.join(source, "LICENSE"), "rb") as a:
        try:
            with open(os.path.join(folder, "LICENSE"), "rb") as b:
                if a.read() != b.read():
                    fail("LICENSE is not the project's")
        except OSError:
            fail("no LICENSE")

    # The sources a vendor publishes: those of the SBOM's Debian packages.
    expected = set()
    for package in packages.values():
        if package["SPDXID"] == program:
            continue
        arch = [r["referenceLocator"].rsplit("?arch=", 1)[-1] for r in package.get("externalRefs", [])
                if r.get("referenceType") == "purl" and not r["referenceLocator"].endswith("?arch=source")]
        line = dpkg("-W", "-f", "${source:Package} ${source:Version}", "%s:%s" % (package["name"], arch[0] if arch else ""))
        if line:
            expected.add(line.strip())
    done = subprocess.run(["bash", sources_script, "--list", "--sbom=" + os.path.join(folder, SBOM)],
                          capture_output=True, text=True)
    listed_sources = set(done.stdout.splitlines())
    if done.returncode != 0 or listed_sources != expected:
        fail("sources.sh --list differs from the SBOM's packages' sources (missing %s, extra %s) %s" % (
            sorted(expected - listed_sources), sorted(listed_sources - expected), done.stderr.strip()))
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("archive")
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    args = parser.parse_args()
    if not os.path.isfile(args.archive):
        print("SKIPPED: no %s (make it with packaging/linux-folder/build.sh)" % args.archive)
        return 77
    sources_script = os.path.join(args.source, "packaging", "linux-folder", "sources.sh")
    own_ids = build_ids_of(args.build)
    with tempfile.TemporaryDirectory(prefix="zor-sbom-check.") as work:
        with tarfile.open(args.archive) as archive:
            archive.extractall(work)
        (name,) = os.listdir(work)
        folder = os.path.join(work, name)
        failures = check_folder(folder, own_ids, args.source, sources_script)
        for failure in failures:
            print("FAIL: " + failure)
        with open(os.path.join(folder, SBOM)) as f:
            document = json.load(f)
        print("%s: %d packages, %d files in the SBOM; %d license texts" % (
            name, len(document["packages"]), len(document["files"]),
            len(os.listdir(os.path.join(folder, "licenses", "common-licenses")))))

        # A library copied in without its package: caught.
        libraries = sorted(f["fileName"][2:] for f in document["files"] if f["fileName"].startswith("./lib/")
                           and ".so" in f["fileName"] and "zor" not in f["fileName"])
        slipped = os.path.join(work, "slipped")
        shutil.copytree(folder, slipped, symlinks=True)
        shutil.copyfile(os.path.join(slipped, libraries[0]), os.path.join(slipped, "lib", "libslipped-in.so.1"))
        caught = check_folder(slipped, own_ids, args.source, sources_script)
        if not any("libslipped-in.so.1" in failure for failure in caught):
            failures.append("a library added without its package passes the checks")
        else:
            print("  ok: a library added without its package is caught: %s" % caught[0])
        shutil.rmtree(slipped)

        # A package's version changed in the SBOM: caught.
        changed = os.path.join(work, "changed")
        shutil.copytree(folder, changed, symlinks=True)
        debian = [p for p in document["packages"] if p["SPDXID"] != "SPDXRef-Package-zor-setup"]
        debian[0]["versionInfo"] += "+other"
        with open(os.path.join(changed, SBOM), "w") as f:
            json.dump(document, f)
        caught = check_folder(changed, own_ids, args.source, sources_script)
        if not any(debian[0]["name"] in failure for failure in caught):
            failures.append("a package at another version in the SBOM passes the checks")
        else:
            print("  ok: a package at another version than dpkg's is caught: %s" % caught[0])
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("every library, plugin and translation has its package, copyright file, license texts and SBOM entry")
    return 0


if __name__ == "__main__":
    sys.exit(main())
