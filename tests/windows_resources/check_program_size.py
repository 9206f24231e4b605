#!/usr/bin/env python3
"""The Windows program's size and what it links: the program in each zip
(sealed with the zip's payload, unsigned) within its budget, and the
program's link map free of the compiler's runtime.

    check_program_size.py --dist=DIR --build=win64:DIR --build=win32:DIR

The budgets: 48 KiB (49,152 bytes) for the 64-bit program, 40 KiB (40,960
bytes) for the 32-bit one. The map (src/zor-setup.map of each build) must
name no file of the compiler's runtime: its start-up files, libgcc,
libgcc_eh, libgcc_s, libstdc++, libsupc++ or winpthreads.

Exit status 0 when all hold, 1 when one does not, 77 (skipped) when no zip
or build is there.
"""
import argparse
import os
import re
import struct
import sys
import zipfile

BUDGETS = {"win64": 49152, "win32": 40960}
COMPILER_RUNTIME = re.compile(
    r"(?:^|/)(crtbegin\.o|crtend\.o|libgcc\.a|libgcc_eh\.a|libgcc_s\.a|libgcc_s\S*\.dll\.a|libstdc\+\+\.a|"
    r"libsupc\+\+\.a|libwinpthread\S*\.a|libpthread\.a)\b")


def certificate_table_size(data):
    """The size the certificate table (a signature) takes, from the PE
    header's data directory."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (96 if magic == 0x10B else 112)
    return struct.unpack_from("<II", data, directories + 8 * 4)[1]


def linked_runtime(map_text):
    """The compiler's runtime files that the map shows loaded or taken from,
    each once."""
    found = []
    for line in map_text.splitlines():
        if not (line.startswith("/") or line.startswith("LOAD ")):
            continue
        match = COMPILER_RUNTIME.search(line.split("(")[0])
        if match and match.group(1) not in found:
            found.append(match.group(1))
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dist", required=True)
    parser.add_argument("--build", action="append", default=[], help="LABEL:DIR, a Windows build folder")
    arguments = parser.parse_args()
    failures = 0
    checked = 0
    for build in arguments.build:
        label, folder = build.split(":", 1)
        zips = ([n for n in os.listdir(arguments.dist) if n.endswith("-%s.zip" % label)]
                if os.path.isdir(arguments.dist) else [])
        map_path = os.path.join(folder, "src", "zor-setup.map")
        if len(zips) != 1 or not os.path.isfile(map_path):
            print("SKIPPED %s: no single %s zip in %s, or no %s (packaging/windows/build.sh)" % (
                label, label, arguments.dist, map_path))
            continue
        checked += 1
        with zipfile.ZipFile(os.path.join(arguments.dist, zips[0])) as z:
            program = z.read("zor-setup.exe")
        budget = BUDGETS[label]
        size = len(program)
        signed = certificate_table_size(program) != 0
        ok = size <= budget and not signed
        print("%s  %s: zor-setup.exe %d bytes (%.1f KiB), budget %d bytes (%d KiB)%s" % (
            "ok  " if ok else "FAIL", zips[0], size, size / 1024, budget, budget // 1024,
            ", signed: the budget is for the unsigned program" if signed else ""))
        failures += not ok
        with open(map_path, errors="replace") as f:
            runtime = linked_runtime(f.read())
        if runtime:
            print("FAIL  %s links the compiler's runtime: %s" % (map_path, ", ".join(runtime)))
            failures += 1
        else:
            print("ok    %s: nothing of the compiler's runtime" % map_path)
    # The runtime check against a map that takes libstdc++ in: caught.
    planted = ("Archive member included to satisfy reference by file (symbol)\n\n"
               "/usr/lib/gcc/x86_64-w64-mingw32/12-posix/libstdc++.a(new_op.o)\n"
               "                              libzor_system.a(payload.cpp.obj) (_Znwy)\n")
    if linked_runtime(planted) == ["libstdc++.a"]:
        print("ok    a map that takes libstdc++ in is caught")
    else:
        print("FAIL  a map that takes libstdc++ in passes")
        failures += 1
    if not checked:
        print("SKIPPED: no Windows zip to check")
        return 77
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
