#!/usr/bin/env python3
"""The Windows program's size and what it links: the program in each zip
(sealed with the zip's payload, unsigned) within its budget, and the
program's link map free of the compiler's runtime.

    check_program_size.py --dist=DIR --build=win64:DIR --build=win32:DIR

The budgets: 48 KiB (49,152 bytes) for the 64-bit program, 40 KiB (40,960
bytes) for the 32-bit one. The files the link took code from, read from the
map (src/zor-setup.map of each build) as the zips' notices read it, must
include none of the compiler's runtime: its start-up files, libgcc,
libgcc_eh, libgcc_s, libstdc++, libsupc++ or winpthreads. The signature is
read from the PE header as the slot check reads it (check_call_slots.py).

Exit status 0 when all hold, 1 when one does not, 77 (skipped) when no zip
or build is there.
"""
import argparse
import os
import re
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, os.pardir, os.pardir, "packaging", "windows"))
from check_call_slots import Program  # noqa: E402
from notices import linked_files  # noqa: E402  (what the zips' notices follow)

BUDGETS = {"win64": 49152, "win32": 40960}
COMPILER_RUNTIME = re.compile(
    r"^(crtbegin\.o|crtend\.o|libgcc\.a|libgcc_eh\.a|libgcc_s\.a|libgcc_s\S*\.dll\.a|libstdc\+\+\.a|"
    r"libsupc\+\+\.a|libwinpthread\S*\.a|libpthread\.a)$")


def linked_runtime(map_path):
    """The compiler's runtime files that the link took code from, as the
    notices read the map (packaging/windows/notices.py)."""
    return [os.path.basename(path) for path in linked_files(map_path)
            if COMPILER_RUNTIME.match(os.path.basename(path))]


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
        signed = Program(program).directories[4][1] != 0  # the certificate table: a signature
        ok = size <= budget and not signed
        print("%s  %s: zor-setup.exe %d bytes (%.1f KiB), budget %d bytes (%d KiB)%s" % (
            "ok  " if ok else "FAIL", zips[0], size, size / 1024, budget, budget // 1024,
            ", signed: the budget is for the unsigned program" if signed else ""))
        failures += not ok
        runtime = linked_runtime(map_path)
        if runtime:
            print("FAIL  %s links the compiler's runtime: %s" % (map_path, ", ".join(runtime)))
            failures += 1
        else:
            print("ok    %s: nothing of the compiler's runtime" % map_path)
    # The runtime check against a map that takes libstdc++ in: caught.
    with tempfile.NamedTemporaryFile("w", suffix=".map") as planted:
        planted.write("Archive member included to satisfy reference by file (symbol)\n\n"
                      "/usr/lib/gcc/x86_64-w64-mingw32/12-posix/libstdc++.a(new_op.o)\n"
                      "                              libzor_system.a(payload.cpp.obj) (_Znwy)\n")
        planted.flush()
        caught = linked_runtime(planted.name)
    if caught == ["libstdc++.a"]:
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
