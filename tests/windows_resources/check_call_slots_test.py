#!/usr/bin/env python3
"""The slot check against faults planted in a copy of a built program: a
delay-load slot that holds 0 (the 32-bit link that dropped GetDpiForWindow's
thunk), one that holds the address of other code, and an import slot that
holds 0. Each must fail, naming the slot; the program as built must pass.

    check_call_slots_test.py --objdump=OBJDUMP PROGRAM.exe

Exit status 77 (skipped) when the program does not exist.
"""
import argparse
import contextlib
import io
import os
import struct
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_call_slots  # noqa: E402


def run_check(data, objdump):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, 'planted.exe')
        with open(path, 'wb') as f:
            f.write(data)
        output = io.StringIO()
        with contextlib.redirect_stdout(output):
            status = check_call_slots.check(path, objdump, verbose=False)
    return status, output.getvalue()


def with_pointer(program, rva, value):
    data = bytearray(program.data)
    offset = program.offset_of(rva)
    struct.pack_into('<Q' if program.pointer_size == 8 else '<I', data, offset, value)
    return bytes(data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('program')
    parser.add_argument('--objdump', required=True)
    arguments = parser.parse_args()
    if not os.path.exists(arguments.program):
        print('SKIPPED: %s does not exist: build it first (packaging/windows/build.sh)' % arguments.program)
        return check_call_slots.SKIPPED
    with open(arguments.program, 'rb') as f:
        program = check_call_slots.Program(f.read())
    _, through_slots = check_call_slots.disassemble(arguments.objdump, arguments.program)
    called = {slot - program.image_base for _, slot in through_slots}

    delayed = []
    for _, table, _, count in program.delay_descriptors():
        delayed += [table + i * program.pointer_size for i in range(count)]
    delayed = [slot for slot in delayed if slot in called]
    imported = sorted(slot for slot in program.imports() if slot in called)
    if not delayed or not imported:
        print('FAIL: the program calls through no delay-load slot (%d) or no import slot (%d): nothing to plant'
              % (len(delayed), len(imported)))
        return 1
    delay_slot = delayed[0]
    other_code = program.pointer_at(delayed[1] if len(delayed) > 1 else delay_slot) + 1
    va = '0x%x' % (program.image_base + delay_slot)
    import_va = '0x%x' % (program.image_base + imported[-1])

    cases = [
        ('the program as built', program.data, 0, 'every slot passes'),
        ('a delay-load slot that holds 0', with_pointer(program, delay_slot, 0), 1,
         'FAIL  %s' % va),
        ('a delay-load slot that holds the address of other code',
         with_pointer(program, delay_slot, other_code), 1, 'which is not its delay-load thunk'),
        ('an import slot that holds 0', with_pointer(program, imported[-1], 0), 1, 'FAIL  %s' % import_va),
    ]
    failures = 0
    for name, data, expected_status, expected_text in cases:
        status, output = run_check(data, arguments.objdump)
        ok = status == expected_status and expected_text in output
        print('%s  %s: exit %d%s' % ('ok   ' if ok else 'FAIL ', name, status,
                                     '' if ok else ', expected %d and "%s" in:\n%s' % (
                                         expected_status, expected_text, output)))
        failures += not ok
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
