#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The ZOR Team
# SPDX-License-Identifier: MIT
"""Checks the license files and the SBOM of each Windows zip against what the
linker put into its program:

  check_windows_notices.py --build=LABEL:DIR... --dist=DIR --source=DIR

DIR is a Windows build folder; its link map (src/zor-setup.map) lists the
objects the link loaded and the archive members it included. For each zip
made from that build (DIST/zor-setup-VERSION-LABEL.zip):
- it holds LICENSE.txt, the project's LICENSE, and THIRD-PARTY-NOTICES.txt,
  both with Windows line ends alone;
- every file linked into the program that is not the project's (the build
  folder's) has its notices in the table (packaging/windows/notices-table), each of
  them reproduced whole in THIRD-PARTY-NOTICES.txt from the machine's file,
  which names the linked file;
- zor-setup.spdx.json is an SPDX 2.3 document of the program with every other
  file of the zip (its SHA-1 and SHA-256), and each Debian package a linked
  file comes from at dpkg's version with its purl, linked statically.
The same checks must fail for a map that shows a library the table lacks, and
packaging/windows/notices.py must refuse to package with a table that lacks a
linked library.
Exits 77 (skipped) when no build or zip is there, 0 when all passes, 1
otherwise.
"""

import argparse
import functools
import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile
import urllib.parse
import zipfile


def table_of(path):
    notices, linked = {}, {}
    with open(path) as f:
        for line in f:
            fields = [x.strip() for x in line.split("#", 1)[0].split("|")]
            if fields[0] == "notice":
                notices[fields[1]] = fields[2]
            elif fields[0] == "linked":
                for name in fields[1].split():
                    linked[name] = fields[2].split()
    return notices, linked


def linked_by(map_text, base):
    """The objects loaded and the archives whose members were included."""
    found = set()
    part = map_text.split("Archive member included to satisfy reference by file (symbol)", 1)
    if len(part) == 2:
        section = re.split(r"\n(?:Discarded input sections|Allocating common symbols|Memory Configuration)", part[1])[0]
        found.update(re.findall(r"^(\S+?\.a)\(", section, re.M))
    found.update(p for p in re.findall(r"^LOAD (\S+)$", map_text, re.M) if not p.endswith(".a"))
    return {os.path.realpath(os.path.join(base, p)) for p in found}


@functools.lru_cache(maxsize=None)
def package_of(path):
    for candidate in (path, path[4:] if path.startswith("/usr/") else None):
        if candidate:
            done = subprocess.run(["dpkg-query", "-S", candidate], capture_output=True, text=True)
            if done.returncode == 0:
                return done.stdout.split(":")[0].split(",")[0].strip()
    return None


def check_zip(archive, build, map_text, table, source, packer):
    failures = []
    fail = failures.append
    notices, linked = table_of(table)
    with zipfile.ZipFile(archive) as z:
        contents = {name: z.read(name) for name in z.namelist()}
    for name in ("LICENSE.txt", "THIRD-PARTY-NOTICES.txt", "zor-setup.spdx.json", "zor-setup.exe"):
        if name not in contents:
            fail("no %s" % name)
    if failures:
        return failures
    for name in ("LICENSE.txt", "THIRD-PARTY-NOTICES.txt"):
        if re.search(rb"(?<!\r)\n", contents[name]):
            fail("%s has line ends that are not CRLF" % name)
    with open(os.path.join(source, "LICENSE"), "rb") as f:
        if contents["LICENSE.txt"] != f.read().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n"):
            fail("LICENSE.txt is not the project's LICENSE")
    # The zip's program is the build's, sealed with the zip's payload.
    with tempfile.TemporaryDirectory() as scratch:
        program = os.path.join(scratch, "zor-setup.exe")
        with open(os.path.join(build, "src", "zor-setup.exe"), "rb") as f, open(program, "wb") as out:
            out.write(f.read())
        payload = []
        for name in ("ZOR.ex_", "ZOR.hl_", "ZOR.cn_"):
            payload.append(os.path.join(scratch, name))
            with open(payload[-1], "wb") as out:
                out.write(contents.get(name, b""))
        sealed = subprocess.run([packer, "--seal", program, *payload], capture_output=True, text=True)
        with open(program, "rb") as f:
            if sealed.returncode != 0 or contents["zor-setup.exe"] != f.read():
                fail("the zip's program is not this build's sealed with the zip's payload: make the zips again "
                     "(packaging/windows/build.sh) %s" % sealed.stderr.strip())

    text = contents["THIRD-PARTY-NOTICES.txt"].decode("utf-8", "replace")
    own = os.path.realpath(build) + os.sep
    packages = {}
    for path in sorted(linked_by(map_text, os.path.join(build, "src"))):
        if path.startswith(own):
            continue
        name = os.path.basename(path)
        if name not in linked:
            fail("%s is linked into zor-setup.exe but has no notice (packaging/windows/notices-table)" % path)
            continue
        if not re.search(r"for: .*\b%s\b" % re.escape(name), text):
            fail("THIRD-PARTY-NOTICES.txt does not name %s" % name)
        for notice in linked[name]:
            with open(notices[notice], encoding="utf-8", errors="replace") as f:
                wanted = f.read().replace("\r\n", "\n").replace("\n", "\r\n")
            if wanted not in text:
                fail("THIRD-PARTY-NOTICES.txt lacks the notice %s (%s) that %s needs" % (notice, notices[notice], name))
        package = package_of(path)
        if not package:
            fail("%s belongs to no Debian package" % path)
        else:
            packages.setdefault(package, []).append(name)

    document = json.loads(contents["zor-setup.spdx.json"])
    if document.get("spdxVersion") != "SPDX-2.3" or document.get("dataLicense") != "CC0-1.0":
        fail("the SBOM is not an SPDX 2.3 document")
    by_id = {p["SPDXID"]: p for p in document.get("packages", [])}
    relationships = {(r["spdxElementId"], r["relationshipType"], r["relatedSpdxElement"])
                     for r in document.get("relationships", [])}
    program = [r for e, k, r in relationships if e == "SPDXRef-DOCUMENT" and k == "DESCRIBES"]
    if len(program) != 1 or by_id.get(program[0], {}).get("name") != "zor-setup":
        fail("the SBOM does not describe zor-setup")
        return failures
    listed = {f["fileName"][2:]: {c["algorithm"]: c["checksumValue"] for c in f["checksums"]}
              for f in document.get("files", [])}
    expected = set(contents) - {"zor-setup.spdx.json"}
    if set(listed) != expected:
        fail("the SBOM's files are %s, the zip's %s" % (sorted(listed), sorted(expected)))
    for name in sorted(expected & set(listed)):
        if listed[name].get("SHA256") != hashlib.sha256(contents[name]).hexdigest() or \
                listed[name].get("SHA1") != hashlib.sha1(contents[name]).hexdigest():
            fail("the SBOM's checksums of %s are not the file's" % name)
    by_name = {p["name"]: p for p in document["packages"]}
    for package, names in sorted(packages.items()):
        entry = by_name.get(package)
        version, arch = subprocess.run(["dpkg-query", "-W", "-f", "${Version} ${Architecture}", package],
                                       capture_output=True, text=True).stdout.split()
        if entry is None:
            fail("the SBOM lacks %s, which %s come from" % (package, ", ".join(names)))
            continue
        if entry.get("versionInfo") != version:
            fail("the SBOM has %s %s, dpkg %s" % (package, entry.get("versionInfo"), version))
        purl = "pkg:deb/debian/%s@%s?arch=%s" % (package, urllib.parse.quote(version, safe=""), arch)
        if purl not in [r["referenceLocator"] for r in entry.get("externalRefs", [])]:
            fail("the SBOM's %s lacks its purl %s" % (package, purl))
        if (program[0], "STATIC_LINK", entry["SPDXID"]) not in relationships:
            fail("the SBOM does not say the program links %s statically" % package)
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", action="append", default=[])
    parser.add_argument("--dist", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--packer", required=True)
    args = parser.parse_args()
    table = os.path.join(args.source, "packaging", "windows", "notices-table")
    checked, failures = 0, 0
    for build in args.build:
        label, _, folder = build.partition(":")
        map_path = os.path.join(folder, "src", "zor-setup.map")
        zips = [n for n in os.listdir(args.dist) if n.endswith("-%s.zip" % label)] if os.path.isdir(args.dist) else []
        if not os.path.isfile(map_path) or len(zips) != 1:
            print("SKIPPED %s: no link map %s or no single %s zip in %s (packaging/windows/build.sh)" % (
                label, map_path, label, args.dist))
            continue
        with open(map_path, errors="replace") as f:
            map_text = f.read()
        archive = os.path.join(args.dist, zips[0])
        problems = check_zip(archive, folder, map_text, table, args.source, args.packer)
        for problem in problems:
            print("FAIL %s: %s" % (zips[0], problem))
        failures += len(problems)
        with zipfile.ZipFile(archive) as z:
            document = json.loads(z.read("zor-setup.spdx.json"))
            notices_text = z.read("THIRD-PARTY-NOTICES.txt").decode("utf-8", "replace")
        print("%s: %s" % (zips[0], " ".join(sorted(zipfile.ZipFile(archive).namelist()))))
        for line in notices_text.split("=" * 78)[0].splitlines():
            if re.match(r"\d+\. |   for: ", line):
                print("  " + line[:160])
        print("  SBOM: %d packages (%s), %d files" % (
            len(document["packages"]), ", ".join("%s %s" % (p["name"], p["versionInfo"]) for p in document["packages"]),
            len(document["files"])))
        if not problems:
            print("  ok: every linked library has its notice; LICENSE.txt, the notices and the SBOM are right")

        # A library the table lacks, linked in: caught.
        foreign = "/usr/lib/gcc/somewhere/libforeign-runtime.a(member.o)\n"
        planted = map_text.replace("Archive member included to satisfy reference by file (symbol)\n\n",
                                   "Archive member included to satisfy reference by file (symbol)\n\n" + foreign, 1)
        caught = check_zip(archive, folder, planted, table, args.source, args.packer)
        if any("libforeign-runtime.a" in c and "no notice" in c for c in caught):
            print("  ok: a linked library without a notice is caught")
        else:
            print("FAIL %s: a linked library without a notice passes" % zips[0])
            failures += 1

        # Packaging itself stops at a linked library that the table lacks.
        with open(table) as f, tempfile.NamedTemporaryFile("w", delete=False, prefix="zor-notices.") as out:
            out.writelines(line for line in f if not re.match(r"linked \|.*libmingw32\.a", line))
            trimmed = out.name
        done = subprocess.run([sys.executable, os.path.join(args.source, "packaging", "windows", "notices.py"),
                               "--build=" + folder, "--list", "--table=" + trimmed], capture_output=True, text=True)
        os.remove(trimmed)
        if done.returncode != 0 and re.search(r"crt2\.o|libmingw32\.a", done.stderr):
            print("  ok: packaging stops at a linked library that the table lacks")
        else:
            print("FAIL %s: packaging goes on with a linked library that the table lacks" % zips[0])
            failures += 1
        checked += 1
    if not checked:
        print("SKIPPED: no Windows zip to check")
        return 77
    if failures:
        print("%d check(s) failed" % failures)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
