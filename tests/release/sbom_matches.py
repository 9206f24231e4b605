#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The ZOR Team
# SPDX-License-Identifier: MIT
"""Whether a release's SBOM is that of the files beside it:

  sbom_matches.py FOLDER --name=NAME --version=VERSION --document=DOCUMENT

FOLDER is an unpacked artifact of packaging/release.sh (a Windows zip's files,
or the Linux folder) with its zor-setup.spdx.json. Checks that the document
is SPDX 2.3 and named DOCUMENT; that it lists every file of the folder (but
itself and MANIFEST) once, with the file's SHA-1 and SHA-256, and nothing
else; that every file is in exactly one package, each package's verification
code being that of its files; that the release NAME at VERSION is what the
document describes, holds exactly the payload (ZOR.ex_, ZOR.hl_, ZOR.cn_) and
contains the program zor-setup. Prints each fault; exits 1 when there is one.
"""

import argparse
import hashlib
import json
import os
import sys

SBOM = "zor-setup.spdx.json"
PAYLOAD = {"ZOR.ex_", "ZOR.hl_", "ZOR.cn_"}


def digest(path, algorithm):
    with open(path, "rb") as f:
        return hashlib.new(algorithm, f.read()).hexdigest()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    for option in ("name", "version", "document"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()
    faults = []
    with open(os.path.join(args.folder, SBOM)) as f:
        document = json.load(f)
    if document.get("spdxVersion") != "SPDX-2.3" or document.get("name") != args.document:
        faults.append("the document is %s %s, not SPDX-2.3 %s" % (
            document.get("spdxVersion"), document.get("name"), args.document))

    present = set()
    for root, _, names in os.walk(args.folder):
        for name in names:
            relative = os.path.relpath(os.path.join(root, name), args.folder)
            if relative not in (SBOM, "MANIFEST"):
                present.add(relative)
    files = {}
    for entry in document.get("files", []):
        name = entry["fileName"][2:] if entry["fileName"].startswith("./") else entry["fileName"]
        if name in files:
            faults.append("%s is listed twice" % name)
        files[name] = entry
    for name in sorted(present - set(files)):
        faults.append("%s is not in the SBOM" % name)
    for name in sorted(set(files) - present):
        faults.append("the SBOM lists %s, which is not there" % name)
    sha1 = {}
    for name in sorted(present & set(files)):
        sums = {c["algorithm"]: c["checksumValue"] for c in files[name].get("checksums", [])}
        path = os.path.join(args.folder, name)
        sha1[files[name]["SPDXID"]] = sums.get("SHA1")
        if sums.get("SHA1") != digest(path, "sha1") or sums.get("SHA256") != digest(path, "sha256"):
            faults.append("%s: its checksums in the SBOM are not the file's" % name)

    packages = {p["SPDXID"]: p for p in document.get("packages", [])}
    owner = {}
    for package in packages.values():
        members = package.get("hasFiles", [])
        for identifier in members:
            if identifier in owner:
                faults.append("%s is in two packages" % identifier)
            owner[identifier] = package["SPDXID"]
        if members:
            code = hashlib.sha1("".join(sorted(sha1.get(i) or "" for i in members)).encode()).hexdigest()
            if package.get("packageVerificationCode", {}).get("packageVerificationCodeValue") != code:
                faults.append("%s: its verification code is not that of its files" % package.get("name"))
    for name in sorted(present & set(files)):
        if files[name]["SPDXID"] not in owner:
            faults.append("%s belongs to no package" % name)

    relationships = {(r["spdxElementId"], r["relationshipType"], r["relatedSpdxElement"])
                     for r in document.get("relationships", [])}
    described = [related for element, kind, related in relationships
                 if element == "SPDXRef-DOCUMENT" and kind == "DESCRIBES"]
    release = packages.get(described[0]) if len(described) == 1 else None
    if not release or release.get("name") != args.name or release.get("versionInfo") != args.version:
        faults.append("the document does not describe the release %s %s" % (args.name, args.version))
    else:
        held = {n for n, entry in files.items() if entry["SPDXID"] in release.get("hasFiles", [])}
        if held != PAYLOAD:
            faults.append("the release holds %s, not the payload" % sorted(held))
        program = [p for p in packages.values() if p.get("name") == "zor-setup"]
        if len(program) != 1 or (release["SPDXID"], "CONTAINS", program[0]["SPDXID"]) not in relationships:
            faults.append("the release does not contain the program zor-setup")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
