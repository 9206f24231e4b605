#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The ZOR Team
# SPDX-License-Identifier: MIT
"""An artifact's SBOM made the vendor's: packaging/release.sh runs it on a
Windows zip's folder (through packaging/windows/package.sh) and on the Linux
folder once the vendor's payload has taken the demo's place:

  vendor_payload.py --folder=DIR --name=NAME --version=VERSION --label=LABEL

DIR holds the artifact's files and its SBOM, zor-setup.spdx.json, as
packaging/windows/notices.py or packaging/linux-folder/sbom.py wrote it. The
SBOM is written again:

- every file entry gets its checksums from the file as it is now (the
  payload's are the vendor's);
- the three payload files (ZOR.ex_, ZOR.hl_, ZOR.cn_) leave the program's
  package for a package of their own, the vendor's release NAME at VERSION;
  the other packages keep their files, with their verification codes made
  again;
- the document is named NAME-VERSION-LABEL and describes the release, which
  contains the program zor-setup (with everything it links and depends on,
  as before).

The document keeps its time (that of the sources); its namespace is made from
its contents, so the same artifact gets the same document.
"""

import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import spdx_document as spdx  # noqa: E402

SBOM = "zor-setup.spdx.json"
PAYLOAD = ("ZOR.ex_", "ZOR.hl_", "ZOR.cn_")
PROGRAM = "SPDXRef-Package-zor-setup"


def fail(message):
    sys.exit("vendor_payload: " + message)


def main():
    parser = argparse.ArgumentParser()
    for option in ("folder", "name", "version", "label"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()
    folder = os.path.abspath(args.folder)
    with open(os.path.join(folder, SBOM)) as f:
        document = json.load(f)

    files = document["files"]
    by_name = {entry["fileName"]: entry for entry in files}
    for entry in files:
        path = os.path.join(folder, entry["fileName"])
        if not os.path.isfile(path):
            fail("the SBOM lists %s, which %s lacks" % (entry["fileName"], folder))
        fresh = spdx.file_entry(entry["SPDXID"], entry["fileName"][2:], path)
        entry["checksums"] = fresh["checksums"]
    payload_ids = []
    for name in PAYLOAD:
        entry = by_name.get("./" + name)
        if entry is None:
            fail("the SBOM lists no %s" % name)
        payload_ids.append(entry["SPDXID"])
    sha1 = {entry["SPDXID"]: entry["checksums"][0]["checksumValue"] for entry in files}

    packages = document["packages"]
    if not any(package["SPDXID"] == PROGRAM for package in packages):
        fail("the SBOM has no package %s" % PROGRAM)
    release = {
        "SPDXID": "SPDXRef-Release-" + spdx.spdx_id("Package", args.name)[len("SPDXRef-Package-"):],
        "name": args.name,
        "versionInfo": args.version,
        "supplier": spdx.NOASSERTION,
        "downloadLocation": spdx.NOASSERTION,
        "licenseConcluded": spdx.NOASSERTION,
        "licenseDeclared": spdx.NOASSERTION,
        "copyrightText": spdx.NOASSERTION,
        "primaryPackagePurpose": "APPLICATION",
        "comment": "the payload that zor-setup installs: ZOR.exe, ZOR.hlp and ZOR.cnt, packed by zor-pack",
    }
    spdx.with_files(release, payload_ids, [sha1[i] for i in payload_ids])
    for package in packages:
        kept = [i for i in package.get("hasFiles", []) if i not in payload_ids]
        if package.get("filesAnalyzed"):
            spdx.with_files(package, kept, [sha1[i] for i in kept])
            if not kept:
                del package["hasFiles"], package["packageVerificationCode"]

    relationships = [r for r in document["relationships"]
                     if not (r["spdxElementId"] == "SPDXRef-DOCUMENT" and r["relationshipType"] == "DESCRIBES")]
    relationships[:0] = [
        {"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "DESCRIBES", "relatedSpdxElement": release["SPDXID"]},
        {"spdxElementId": release["SPDXID"], "relationshipType": "CONTAINS", "relatedSpdxElement": PROGRAM},
    ]
    name = "%s-%s-%s" % (args.name, args.version, args.label)
    vendor = spdx.document(name, document["creationInfo"]["created"], [release] + packages, files, relationships)
    with open(os.path.join(folder, SBOM), "w") as f:
        json.dump(vendor, f, indent=2)
        f.write("\n")
    os.chmod(os.path.join(folder, SBOM), 0o644)


if __name__ == "__main__":
    main()
