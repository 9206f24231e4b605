# SPDX-FileCopyrightText: 2026 The ZOR Team
# SPDX-License-Identifier: MIT
"""What the SBOM generators share (packaging/linux-folder/sbom.py for the
Linux folder, packaging/windows/notices.py for the Windows zips): the Debian
packages that files come from, as dpkg knows them, and SPDX 2.3 JSON
documents of them."""

import datetime
import hashlib
import os
import re
import subprocess
import urllib.parse

# Debian's short license names (DEP-5) and their SPDX identifiers. A name
# missing here makes the declared license NOASSERTION rather than a guess.
DEBIAN_TO_SPDX = {
    "apache-2.0": "Apache-2.0",
    "artistic": "Artistic-1.0-Perl",
    "boost-1.0": "BSL-1.0",
    "bsl-1.0": "BSL-1.0",
    "bsd-2-clause": "BSD-2-Clause",
    "bsd-3-clause": "BSD-3-Clause",
    "bsd-4-clause": "BSD-4-Clause",
    "cc0": "CC0-1.0",
    "cc0-1.0": "CC0-1.0",
    "libpng": "Libpng",
    "expat": "MIT",
    "mit": "MIT",
    "ftl": "FTL",
    "gpl-1": "GPL-1.0-only",
    "gpl-1+": "GPL-1.0-or-later",
    "gpl-2": "GPL-2.0-only",
    "gpl-2+": "GPL-2.0-or-later",
    "gpl-3": "GPL-3.0-only",
    "gpl-3+": "GPL-3.0-or-later",
    "lgpl-2": "LGPL-2.0-only",
    "lgpl-2+": "LGPL-2.0-or-later",
    "lgpl-2.1": "LGPL-2.1-only",
    "lgpl-2.1+": "LGPL-2.1-or-later",
    "lgpl-3": "LGPL-3.0-only",
    "lgpl-3+": "LGPL-3.0-or-later",
    "icu": "ICU",
    "isc": "ISC",
    "mpl-1.1": "MPL-1.1",
    "mpl-2.0": "MPL-2.0",
    "unicode-dfs-2016": "Unicode-DFS-2016",
    "x11": "X11",
    "zlib": "Zlib",
    "zpl-2.1": "ZPL-2.1",
}

# Debian's names of license exceptions ("GPL-3 with Qt-1.0 exception").
DEBIAN_EXCEPTIONS = {
    "qt-1.0": "Qt-GPL-exception-1.0",
    "gcc-runtime-library": "GCC-exception-3.1",
}

NOASSERTION = "NOASSERTION"


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def source_time(source, scratch):
    """The time of the sources, as SPDX writes times: SOURCE_DATE_EPOCH, else
    the last commit's (cmake/ZorSourceDateEpoch.cmake, as the builds take it)."""
    run("cmake", "-DSOURCE_DIR=" + source, "-DOUT=" + scratch, "-P",
        os.path.join(source, "cmake", "ZorSourceDateEpoch.cmake"))
    with open(scratch) as f:
        epoch = int(f.read().strip())
    os.remove(scratch)
    return datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def checksums(path):
    """The SHA-1 (which SPDX requires of every file) and the SHA-256 of a file."""
    sha1, sha256 = hashlib.sha1(), hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            sha1.update(block)
            sha256.update(block)
    return sha1.hexdigest(), sha256.hexdigest()


def packages_of(paths):
    """The Debian binary package ("name:arch" or "name") that installed each
    file, looked up by its path, by the path it resolves to, and by those
    without /usr (merged /usr), in one query: {path: package or None}."""
    candidates = {}
    for path in paths:
        forms = [path, os.path.realpath(path)]
        forms += [form[len("/usr"):] for form in list(forms) if form.startswith("/usr/")]
        candidates[path] = forms
    owners = {}
    every = sorted({form for forms in candidates.values() for form in forms})
    if every:
        done = subprocess.run(["dpkg-query", "-S", *every], capture_output=True, text=True)
        for line in done.stdout.splitlines():
            names, _, owned = line.partition(": ")
            if "," not in names and "diversion" not in names:
                owners.setdefault(owned, names.strip())
    return {path: next((owners[form] for form in forms if form in owners), None)
            for path, forms in candidates.items()}


def package_of(path):
    return packages_of([path])[path]


def dpkg_fields(package):
    """Name, architecture, version, maintainer, source package and source
    version of an installed package."""
    line = run("dpkg-query", "-W", "-f",
               "${Package}\t${Architecture}\t${Version}\t${Maintainer}\t${source:Package}\t${source:Version}\n",
               package).splitlines()[0]
    name, arch, version, maintainer, source, source_version = line.split("\t")
    return {"name": name, "arch": arch, "version": version, "maintainer": maintainer,
            "source": source, "source_version": source_version}


def purl(name, version, arch):
    """A package URL of Debian's type (pkg:deb/debian/NAME@VERSION?arch=ARCH),
    its version percent-encoded as purl asks ("+" and the
    epoch's ":" included)."""
    return "pkg:deb/debian/%s@%s?arch=%s" % (name, urllib.parse.quote(version, safe=""), arch)


def supplier(maintainer):
    """SPDX's supplier from a Debian Maintainer field ("Name <mail>"): a team
    (a mailing list, or a name that says so) as an organization, else a
    person."""
    match = re.fullmatch(r"\s*(.*?)\s*<([^>]*)>\s*", maintainer)
    name, mail = (match.group(1), match.group(2)) if match else (maintainer.strip(), "")
    if not name:
        return NOASSERTION
    team = re.search(r"\b(maintainers|team|group|project|developers)\b", name, re.I) or "lists." in mail
    return "%s: %s%s" % ("Organization" if team else "Person", name, " (%s)" % mail if mail else "")


def _spdx_expression(debian):
    """An SPDX expression for a DEP-5 license expression, or None."""
    debian = re.sub(r"(\S+) with (\S+) exception", r"\1/with/\2", debian, flags=re.I)
    tokens = re.findall(r"\(|\)|[^\s(),]+", debian.replace(",", " "))
    out = []
    for token in tokens:
        lower = token.lower()
        license_name, _, exception = lower.partition("/with/")
        if exception:
            if license_name not in DEBIAN_TO_SPDX or exception not in DEBIAN_EXCEPTIONS:
                return None
            out.append("%s WITH %s" % (DEBIAN_TO_SPDX[license_name], DEBIAN_EXCEPTIONS[exception]))
        elif token in "()":
            out.append(token)
        elif lower in ("or", "and"):
            out.append(lower.upper())
        elif lower in DEBIAN_TO_SPDX:
            out.append(DEBIAN_TO_SPDX[lower])
        else:
            return None
    if not out or out[0] in ("AND", "OR") or out[-1] in ("AND", "OR"):
        return None
    return " ".join(out).replace("( ", "(").replace(" )", ")")


def declared_license(copyright_file):
    """The license a package declares: in a machine-readable copyright file
    (DEP-5), that of the header, else of its "Files: *" paragraph, as an SPDX
    expression; NOASSERTION when the file is not machine-readable or names a
    license with no SPDX identifier."""
    with open(copyright_file, encoding="utf-8", errors="replace") as f:
        text = f.read()
    if not re.match(r"Format:\s*\S*copyright-format", text):
        return NOASSERTION
    for paragraph in re.split(r"\n\s*\n", text):
        fields = dict(re.findall(r"^([A-Za-z-]+):[ \t]*(.*)$", paragraph, re.M))
        first = paragraph.lstrip().startswith("Format:")
        if (first and "License" in fields) or fields.get("Files", "").split() == ["*"]:
            expression = _spdx_expression(fields.get("License", ""))
            return expression or NOASSERTION
    return NOASSERTION


def spdx_id(kind, name):
    return "SPDXRef-%s-%s" % (kind, re.sub(r"[^A-Za-z0-9.-]", "-", name))


def verification_code(sha1s):
    """SPDX's package verification code: the SHA-1 of the files' sorted SHA-1s."""
    return hashlib.sha1("".join(sorted(sha1s)).encode()).hexdigest()


def file_entry(spdx, name, path):
    sha1, sha256 = checksums(path)
    return {
        "SPDXID": spdx,
        "fileName": "./" + name,
        "checksums": [{"algorithm": "SHA1", "checksumValue": sha1},
                      {"algorithm": "SHA256", "checksumValue": sha256}],
        "licenseConcluded": NOASSERTION,
        "copyrightText": NOASSERTION,
    }


def debian_package(fields, copyright_file, file_ids, file_sha1s):
    """The SPDX package of a Debian binary package, with the files of the
    artifact that come from it."""
    package = {
        "SPDXID": spdx_id("Package", fields["name"]),
        "name": fields["name"],
        "versionInfo": fields["version"],
        "supplier": supplier(fields["maintainer"]),
        "downloadLocation": NOASSERTION,
        "sourceInfo": "built from the Debian source package %s %s" % (fields["source"], fields["source_version"]),
        "licenseConcluded": NOASSERTION,
        "licenseDeclared": declared_license(copyright_file) if copyright_file else NOASSERTION,
        "copyrightText": NOASSERTION,
        "externalRefs": [
            {"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
             "referenceLocator": purl(fields["name"], fields["version"], fields["arch"])},
            # The source package, which packaging/linux-folder/sources.sh fetches.
            {"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
             "referenceLocator": purl(fields["source"], fields["source_version"], "source")},
        ],
    }
    with_files(package, file_ids, file_sha1s)
    return package


def project_package(version):
    """The program itself: the project's own package, MIT-licensed."""
    return {
        "SPDXID": "SPDXRef-Package-zor-setup",
        "name": "zor-setup",
        "versionInfo": version,
        "supplier": "Organization: The ZOR Team",
        "downloadLocation": NOASSERTION,
        "licenseConcluded": NOASSERTION,
        "licenseDeclared": "MIT",
        "copyrightText": "Copyright (c) 2026 The ZOR Team",
        "primaryPackagePurpose": "APPLICATION",
    }


def with_files(package, file_ids, file_sha1s):
    if file_ids:
        package["filesAnalyzed"] = True
        package["hasFiles"] = sorted(file_ids)
        package["packageVerificationCode"] = {"packageVerificationCodeValue": verification_code(file_sha1s)}
    else:
        package["filesAnalyzed"] = False


def document(name, created, packages, files, relationships):
    """An SPDX 2.3 document. Its namespace is made from its contents, so the
    same artifact always gets the same document."""
    body = {"packages": packages, "files": files, "relationships": relationships}
    digest = hashlib.sha256(repr(body).encode()).hexdigest()
    return {
        "spdxVersion": "SPDX-2.3",
        "dataLicense": "CC0-1.0",
        "SPDXID": "SPDXRef-DOCUMENT",
        "name": name,
        "documentNamespace": "https://zor-setup.invalid/spdx/%s-%s" % (name, digest),
        "creationInfo": {"created": created, "creators": ["Organization: The ZOR Team", "Tool: zor-setup-sbom"]},
        "packages": packages,
        "files": files,
        "relationships": relationships,
    }
