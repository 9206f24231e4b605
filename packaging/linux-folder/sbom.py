#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The ZOR Team
# SPDX-License-Identifier: MIT
"""The license texts and the SBOM of the self-contained Linux folder
(packaging/linux-folder/build.sh runs it once the folder holds everything but
its MANIFEST):

  sbom.py --folder=DIR --sources=FILE --build=DIR --source=DIR

--source is the project's source folder, --build its build folder; the
document's time is that of the sources (SOURCE_DATE_EPOCH, else the last
commit's), so the same sources and packages give the same document.

- LICENSE: the project's license;
- licenses/common-licenses/NAME: every text below /usr/share/common-licenses
  that a copyright file in licenses/ refers to (and GPL-3 beside LGPL-3, which
  is written as additions to it), copied from this machine;
- zor-setup.spdx.json: an SPDX 2.3 document, from dpkg: the program, one
  package for each Debian binary package that a library, a plugin or a
  translation of the folder comes from (its exact version, supplier, purl and
  declared license), the program's dependencies on them, and every file of the
  folder with its SHA-1 and SHA-256 under the package it comes from.

Every ELF file and Qt translation (.qm) in the folder must come from a file
that the build recorded as copied (--sources, one path a line: a library is
found under its soname, anything else under its name), or be built here: an
ELF file whose GNU build ID is that of a file of the build folder (--build).
Anything else stops the build.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "spdx"))
import spdx_document as spdx  # noqa: E402

SBOM = "zor-setup.spdx.json"
# Where the build folder holds the folder's own programs and the folder itself.
FOLDER_BUILD = os.path.join("packaging", "linux-folder")
COMMON_LICENSES = "/usr/share/common-licenses"


def fail(message):
    sys.exit("bundle-sbom: " + message)


def is_elf(path):
    with open(path, "rb") as f:
        return f.read(4) == b"\x7fELF"


def soname(path):
    out = subprocess.run(["readelf", "-d", path], capture_output=True, text=True).stdout
    match = re.search(r"\(SONAME\).*\[(.*)\]", out)
    return match.group(1) if match else None


def build_id(path):
    out = subprocess.run(["readelf", "-n", path], capture_output=True, text=True).stdout
    match = re.search(r"Build ID: ([0-9a-f]+)", out)
    return match.group(1) if match else None


def copy_license_texts(folder):
    """Copies each license text the copyright files refer to; returns their names."""
    licenses = os.path.join(folder, "licenses")
    wanted = set()
    for name in sorted(os.listdir(licenses)):
        path = os.path.join(licenses, name)
        if not os.path.isfile(path) or name == "PACKAGES":
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            wanted.update(re.findall(re.escape(COMMON_LICENSES) + r"/([A-Za-z0-9][A-Za-z0-9.+_-]*[A-Za-z0-9+])",
                                     f.read()))
    if "LGPL-3" in wanted:
        wanted.add("GPL-3")
    target = os.path.join(licenses, "common-licenses")
    os.makedirs(target, exist_ok=True)
    for name in sorted(wanted):
        source = os.path.join(COMMON_LICENSES, name)
        if not os.path.isfile(source):
            fail("a copyright file refers to %s, which this machine lacks" % source)
        shutil.copyfile(source, os.path.join(target, name))
        os.chmod(os.path.join(target, name), 0o644)
    return sorted(wanted)


def own_build_ids(build):
    """The GNU build IDs of the programs and libraries of the build folder."""
    ids = {}
    skip = {os.path.join(build, FOLDER_BUILD)}
    for root, dirs, files in os.walk(build):
        dirs[:] = [d for d in dirs if os.path.join(root, d) not in skip and d != "CMakeFiles"]
        for name in files:
            path = os.path.join(root, name)
            if name.endswith((".o", ".a")) or os.path.islink(path) or not os.path.isfile(path):
                continue
            if is_elf(path):
                identifier = build_id(path)
                if identifier:
                    ids[identifier] = path
    # The folder's program is built under packaging/linux-folder/
    # (zor-setup-bundled).
    bundle = os.path.join(build, FOLDER_BUILD)
    for name in os.listdir(bundle) if os.path.isdir(bundle) else []:
        path = os.path.join(bundle, name)
        if os.path.isfile(path) and is_elf(path):
            identifier = build_id(path)
            if identifier:
                ids[identifier] = path
    return ids


def main():
    parser = argparse.ArgumentParser()
    for option in ("folder", "sources", "build", "source"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()
    folder = os.path.abspath(args.folder)
    build = os.path.abspath(args.build)
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        version = re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.*)$", f.read(), re.M).group(1)
    created = spdx.source_time(args.source, os.path.join(folder, os.pardir, "sbom-source-date-epoch"))

    shutil.copyfile(os.path.join(args.source, "LICENSE"), os.path.join(folder, "LICENSE"))
    os.chmod(os.path.join(folder, "LICENSE"), 0o644)
    texts = copy_license_texts(folder)

    # The recorded sources, under the names their copies take.
    recorded = {}
    with open(args.sources) as f:
        for source in sorted(set(line.strip() for line in f if line.strip())):
            names = {os.path.basename(source)}
            if is_elf(source):
                names.add(soname(source) or os.path.basename(source))
            for name in names:
                recorded.setdefault(name, source)

    owners = spdx.packages_of(sorted(set(recorded.values())))
    files = []
    origin = {}  # folder path -> "debian:<package>" or "own"
    own_ids = None
    for root, dirs, names in os.walk(folder):
        dirs.sort()
        for name in sorted(names):
            path = os.path.join(root, name)
            relative = os.path.relpath(path, folder)
            if relative in (SBOM, "MANIFEST") or os.path.islink(path):
                continue
            files.append(relative)
            if not (is_elf(path) or name.endswith(".qm")):
                continue
            source = recorded.get(name)
            if source:
                package = owners[source]
                if not package:
                    fail("%s comes from %s, which belongs to no Debian package" % (relative, source))
                origin[relative] = "debian:" + package
                continue
            if own_ids is None:
                own_ids = own_build_ids(build)
            if is_elf(path) and build_id(path) in own_ids:
                origin[relative] = "own"
                continue
            fail("%s is neither a recorded copy of a Debian package's file nor built here" % relative)

    # The files, then the packages they belong to.
    file_ids, file_entries, sha1_of = {}, [], {}
    for number, relative in enumerate(sorted(files), 1):
        spdx_id = "SPDXRef-File-%d" % number
        entry = spdx.file_entry(spdx_id, relative, os.path.join(folder, relative))
        file_ids[relative] = spdx_id
        sha1_of[relative] = entry["checksums"][0]["checksumValue"]
        file_entries.append(entry)

    by_package = {}
    for relative, where in origin.items():
        if where.startswith("debian:"):
            by_package.setdefault(where[len("debian:"):], []).append(relative)
    debian_relatives = {r for members in by_package.values() for r in members}
    program_files = [r for r in sorted(files) if r not in debian_relatives]

    program = spdx.project_package(version)
    spdx.with_files(program, [file_ids[r] for r in program_files], [sha1_of[r] for r in program_files])
    packages = [program]
    relationships = [{"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "DESCRIBES",
                      "relatedSpdxElement": program["SPDXID"]}]
    for package in sorted(by_package):
        fields = spdx.dpkg_fields(package)
        copyright_file = os.path.join(folder, "licenses", fields["source"])
        if not os.path.isfile(copyright_file):
            fail("no copyright file for %s (licenses/%s)" % (fields["name"], fields["source"]))
        members = sorted(by_package[package])
        entry = spdx.debian_package(fields, copyright_file, [file_ids[r] for r in members],
                                    [sha1_of[r] for r in members])
        packages.append(entry)
        relationships.append({"spdxElementId": program["SPDXID"], "relationshipType": "DEPENDS_ON",
                              "relatedSpdxElement": entry["SPDXID"]})

    # Archives linked statically into the folder's own files (the launcher's
    # C library): their packages, linked into the program, with no file of
    # their own in the folder.
    for source in sorted(set(recorded.values())):
        if not source.endswith(".a"):
            continue
        package = owners[source]
        if not package:
            fail("%s is linked into the program but belongs to no Debian package" % source)
        if package in by_package:
            continue
        by_package[package] = []
        fields = spdx.dpkg_fields(package)
        copyright_file = os.path.join(folder, "licenses", fields["source"])
        if not os.path.isfile(copyright_file):
            fail("no copyright file for %s (licenses/%s)" % (fields["name"], fields["source"]))
        entry = spdx.debian_package(fields, copyright_file, [], [])
        packages.append(entry)
        relationships.append({"spdxElementId": program["SPDXID"], "relationshipType": "STATIC_LINK",
                              "relatedSpdxElement": entry["SPDXID"]})

    document = spdx.document("zor-setup-%s-linux" % version, created, packages, file_entries,
                             relationships)
    with open(os.path.join(folder, SBOM), "w") as f:
        json.dump(document, f, indent=2)
        f.write("\n")
    os.chmod(os.path.join(folder, SBOM), 0o644)
    print("SBOM %s: %d packages (%d Debian), %d files; license texts: %s" % (
        SBOM, len(packages), len(packages) - 1, len(file_entries), " ".join(texts)))


if __name__ == "__main__":
    main()
