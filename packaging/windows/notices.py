#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The ZOR Team
# SPDX-License-Identifier: MIT
"""The license files and the SBOM of a Windows zip (packaging/windows/package.sh
runs it on a zip's folder right before zipping it):

  notices.py --build=DIR --folder=DIR --label=LABEL [--table=FILE]
  notices.py --build=DIR --list      prints what the link took in, with its notices

--build is the Windows build folder, whose src/zor-setup.map is the linker's
map of the program; --folder holds what goes into the zip (the program as it
ships, and the payload). Writes there, with Windows line ends:

- LICENSE.txt: the project's license;
- THIRD-PARTY-NOTICES.txt: the notices that the libraries linked statically
  into the program ask to go with it, each one the whole of a file of this
  machine (a Debian package's copyright file, a license text), as the table
  (packaging/windows/notices-table) assigns them to the linked files;
- zor-setup.spdx.json: an SPDX 2.3 document of the program, the Debian
  packages its linked libraries come from (their exact versions, from dpkg)
  and every file of the zip with its SHA-1 and SHA-256.

What the link took in is read from the map: the objects it loaded and the
archive members it included. The project's own files lie in the build folder;
each of the others must be in the table, else packaging stops: no library
ships without its notice.
"""

import argparse
import datetime
import json
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "spdx"))
import spdx_document as spdx  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SBOM = "zor-setup.spdx.json"


def fail(message):
    sys.exit("windows-notices: " + message)


def read_table(path):
    """The notices (name -> file, license, title) and the linked files (name ->
    notices) of the table."""
    notices, linked = {}, {}
    with open(path) as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = [field.strip() for field in line.split("|")]
            if fields[0] == "notice" and len(fields) == 5:
                notices[fields[1]] = {"file": fields[2], "license": fields[3], "title": fields[4]}
            elif fields[0] == "linked" and len(fields) == 3:
                for name in fields[1].split():
                    linked[name] = fields[2].split()
            else:
                fail("%s:%d: not a notice or linked line" % (path, number))
    for name, wanted in linked.items():
        for notice in wanted:
            if notice not in notices:
                fail("%s: %s needs the notice %s, which the table does not define" % (path, name, notice))
    return notices, linked


def linked_files(map_path):
    """The files the link took code from: the objects it loaded and the
    archives whose members it included, as absolute paths."""
    with open(map_path, errors="replace") as f:
        text = f.read()
    base = os.path.dirname(os.path.abspath(map_path))
    found = set()
    included = text.split("Archive member included to satisfy reference by file (symbol)", 1)
    if len(included) == 2:
        body = included[1]
        for end in ("\nDiscarded input sections", "\nAllocating common symbols", "\nMemory Configuration"):
            if end in body:
                body = body[:body.index(end)]
        for line in body.splitlines():
            match = re.match(r"^(\S+?\.a)\(", line)
            if match:
                found.add(match.group(1))
    for line in text.splitlines():
        match = re.match(r"^LOAD (\S+)$", line)
        if match and not match.group(1).endswith(".a"):
            found.add(match.group(1))
    if not found:
        fail("%s lists nothing linked" % map_path)
    return sorted({os.path.realpath(os.path.join(base, path)) for path in found})


def classify(build, map_path, table):
    """Each linked file with the notices it needs; the project's own files
    (in the build folder) need none but LICENSE.txt."""
    notices, linked = read_table(table)
    own_folder = os.path.realpath(build) + os.sep
    result, missing = [], []
    for path in linked_files(map_path):
        if path.startswith(own_folder):
            result.append((path, None))
        elif os.path.basename(path) in linked:
            result.append((path, linked[os.path.basename(path)]))
        else:
            missing.append(path)
    return notices, result, missing


def crlf(text):
    return text.replace("\r\n", "\n").replace("\n", "\r\n")


def read_text(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--folder")
    parser.add_argument("--label")
    parser.add_argument("--table", default=os.path.join(HERE, "notices-table"))
    parser.add_argument("--list", action="store_true")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    map_path = os.path.join(build, "src", "zor-setup.map")
    if not os.path.isfile(map_path):
        fail("%s is missing: build the program again (its link writes it)" % map_path)
    notices, inputs, missing = classify(build, map_path, args.table)
    if missing:
        fail("the program links files that have no notice in %s:\n  %s" % (args.table, "\n  ".join(missing)))
    if args.list:
        for path, wanted in inputs:
            print("%s %s" % (path, " ".join(wanted) if wanted is not None else "(the project's)"))
        return
    if not args.folder or not args.label:
        fail("--folder and --label are needed")
    folder = os.path.abspath(args.folder)

    # The notices in use, in the table's order, each with the files it is for.
    used = {}
    for path, wanted in inputs:
        for notice in wanted or []:
            used.setdefault(notice, set()).add(os.path.basename(path))
    order = [name for name in notices if name in used]
    packages = {}  # Debian package -> set of linked file names
    owners = spdx.packages_of([path for path, wanted in inputs if wanted is not None])
    for path, wanted in inputs:
        if wanted is None:
            continue
        package = owners[path]
        if not package:
            fail("%s belongs to no Debian package" % path)
        packages.setdefault(package, set()).add(os.path.basename(path))

    lines = [
        "Third-party notices of zor-setup.exe (%s)" % args.label,
        "",
        "The program contains code of the following libraries, linked into it",
        "statically by the compiler. Their licenses ask that the notices below go",
        "with the program; each one is reproduced whole, as this build's",
        "toolchain ships it. The program's own license is in LICENSE.txt.",
        "",
    ]
    for number, name in enumerate(order, 1):
        notice = notices[name]
        lines.append("%d. %s" % (number, notice["title"]))
        lines.append("   for: %s" % ", ".join(sorted(used[name])))
    lines.append("")
    lines.append("Debian packages of the build's toolchain that these come from:")
    for package in sorted(packages):
        fields = spdx.dpkg_fields(package)
        lines.append("   %s %s (source %s %s)" % (fields["name"], fields["version"], fields["source"],
                                                 fields["source_version"]))
    text = "\n".join(lines) + "\n"
    for number, name in enumerate(order, 1):
        notice = notices[name]
        text += "\n\n%s\n%d. %s\n   (%s)\n%s\n\n" % ("=" * 78, number, notice["title"], notice["file"], "=" * 78)
        text += read_text(notice["file"])
    write(os.path.join(folder, "THIRD-PARTY-NOTICES.txt"), crlf(text))
    write(os.path.join(folder, "LICENSE.txt"), crlf(read_text(os.path.join(ROOT, "LICENSE"))))

    # The SBOM: the program, the packages linked into it, the zip's files.
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        version = re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.*)$", f.read(), re.M).group(1)
    with open(os.path.join(build, "source-date-epoch")) as f:
        epoch = int(f.read().strip())
    created = datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
    names = sorted(name for name in os.listdir(folder) if name != SBOM)
    files = [spdx.file_entry("SPDXRef-File-%d" % n, name, os.path.join(folder, name))
             for n, name in enumerate(names, 1)]
    program = spdx.project_package(version)
    spdx.with_files(program, [f["SPDXID"] for f in files], [f["checksums"][0]["checksumValue"] for f in files])
    entries = [program]
    relationships = [{"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "DESCRIBES",
                      "relatedSpdxElement": program["SPDXID"]}]
    for package in sorted(packages):
        fields = spdx.dpkg_fields(package)
        entry = spdx.debian_package(fields, None, [], [])
        licenses = []
        for path, wanted in inputs:
            if wanted and os.path.basename(path) in packages[package]:
                for name in wanted:
                    declared = notices[name]["license"]
                    if declared == "-":
                        declared = spdx.declared_license(notices[name]["file"])
                    if declared not in licenses:
                        licenses.append(declared)
        real = [l for l in licenses if l != spdx.NOASSERTION]
        entry["licenseDeclared"] = " AND ".join("(%s)" % l if " " in l and len(real) > 1 else l
                                                for l in real) if real else spdx.NOASSERTION
        entry["comment"] = "linked statically: %s" % ", ".join(sorted(packages[package]))
        entries.append(entry)
        relationships.append({"spdxElementId": program["SPDXID"], "relationshipType": "STATIC_LINK",
                              "relatedSpdxElement": entry["SPDXID"]})
    document = spdx.document("zor-setup-%s-%s" % (version, args.label), created, entries, files, relationships)
    write(os.path.join(folder, SBOM), json.dumps(document, indent=2) + "\n")
    print("%s: notices %s; SBOM: %d packages, %d files" % (
        args.label, ", ".join("%s (%s)" % (n, ", ".join(sorted(used[n]))) for n in order), len(entries), len(files)))


def write(path, text):
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)
    os.chmod(path, 0o644)


if __name__ == "__main__":
    main()
