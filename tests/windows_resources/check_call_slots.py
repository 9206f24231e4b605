#!/usr/bin/env python3
"""Checks that every call or jump of a Windows program through a fixed slot
lands somewhere: that each slot is one the loader or the delay-load helper
fills, as the program file says before anything runs it.

    check_call_slots.py --objdump=OBJDUMP PROGRAM.exe... [--verbose]

The code is disassembled with the toolchain's objdump; every `call *SLOT` and
`jmp *SLOT` whose slot is a fixed address (an absolute address on x86, one
relative to the instruction on x64) is looked up in the file:

- a slot of an import descriptor's address table (the loader fills it) must
  start as the RVA of its function's name (or an ordinal);
- any other slot must start as the address of code in the program: for a
  slot of a delay-load descriptor's address table, a thunk that hands that
  very slot to the delay-load helper, which fills it on the first call.

A slot that starts as 0, or as anything else, fails: the call would jump to
that address. The delay-load descriptors are found through the data
directory, or, where the linker left it empty (GNU ld does), by their
contents: attributes 1, a DLL name, and address and name tables that match.

Exit status: 0 when every slot of every program passes, 1 when one fails or a
file cannot be read, 77 (skipped) when none of the files exists, 2 for a
wrong command line.
"""
import argparse
import collections
import os
import re
import struct
import subprocess
import sys

SKIPPED = 77
SECTION_EXECUTE = 0x20000000


class ProgramError(Exception):
    pass


class Program:
    """The parts of a PE file that the check reads: headers, sections, the
    import and delay-import tables."""

    def __init__(self, data):
        self.data = data
        if data[:2] != b'MZ' or len(data) < 0x40:
            raise ProgramError('not a program file (no MZ header)')
        pe = self.u32(0x3C)
        if data[pe:pe + 4] != b'PE\0\0':
            raise ProgramError('no PE signature')
        self.machine, sections, _, _, _, optional_size, _ = struct.unpack_from('<HHIIIHH', data, pe + 4)
        optional = pe + 24
        magic = self.u16(optional)
        if magic == 0x10B:
            self.pointer_size = 4
            self.image_base = self.u32(optional + 28)
            directories = optional + 96
        elif magic == 0x20B:
            self.pointer_size = 8
            self.image_base = self.u64(optional + 24)
            directories = optional + 112
        else:
            raise ProgramError('unknown optional header 0x%x' % magic)
        count = self.u32(directories - 4)
        self.directories = [struct.unpack_from('<II', data, directories + 8 * i) for i in range(min(count, 16))]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            name, virtual_size, rva, raw_size, raw_offset = struct.unpack_from('<8sIIII', data, table + 40 * i)
            characteristics = self.u32(table + 40 * i + 36)
            self.sections.append((name.rstrip(b'\0').decode('latin-1'), rva, max(virtual_size, raw_size), raw_offset,
                                  raw_size, characteristics))

    def u16(self, offset):
        return struct.unpack_from('<H', self.data, offset)[0]

    def u32(self, offset):
        if offset < 0 or offset + 4 > len(self.data):
            raise ProgramError('read past the end of the file at 0x%x' % offset)
        return struct.unpack_from('<I', self.data, offset)[0]

    def u64(self, offset):
        return struct.unpack_from('<Q', self.data, offset)[0]

    def section_of(self, rva):
        for section in self.sections:
            if section[1] <= rva < section[1] + section[2]:
                return section
        return None

    def offset_of(self, rva):
        """The file offset of an RVA, or None where the file holds no byte
        for it (outside every section, or in zero-filled memory)."""
        section = self.section_of(rva)
        if section is None or rva - section[1] >= section[4]:
            return None
        return section[3] + rva - section[1]

    def pointer_at(self, rva):
        offset = self.offset_of(rva)
        if offset is None:
            return 0  # memory the loader fills with zeros
        return self.u64(offset) if self.pointer_size == 8 else self.u32(offset)

    def string_at(self, rva, limit=256):
        offset = self.offset_of(rva)
        if offset is None:
            return None
        end = self.data.find(b'\0', offset, offset + limit)
        if end < 0:
            return None
        text = self.data[offset:end]
        if not text or any(c < 0x20 or c > 0x7E for c in text):
            return None
        return text.decode('ascii')

    def executable(self, rva):
        section = self.section_of(rva)
        return section is not None and section[5] & SECTION_EXECUTE != 0

    def ordinal_flag(self):
        return 1 << (8 * self.pointer_size - 1)

    def function_name(self, entry):
        """The name an import name table entry gives, or None."""
        if entry & self.ordinal_flag():
            return 'ordinal %d' % (entry & 0xFFFF)
        if entry == 0 or entry >= 1 << 31:
            return None
        return self.string_at(entry + 2)

    def imports(self):
        """Import address table slots (RVAs) and what each names."""
        slots = {}
        rva, size = self.directories[1] if len(self.directories) > 1 else (0, 0)
        if not rva:
            return slots
        while True:
            offset = self.offset_of(rva)
            if offset is None:
                raise ProgramError('import directory outside the file')
            names, _, _, dll_name, first = struct.unpack_from('<IIIII', self.data, offset)
            if names == 0 and dll_name == 0 and first == 0:
                return slots
            dll = self.string_at(dll_name) or '?'
            slot = first
            while True:
                entry = self.pointer_at(slot)
                if entry == 0:
                    break
                slots[slot] = (dll, entry)
                slot += self.pointer_size
            rva += 20

    def delay_descriptors(self):
        """The delay-load descriptors: (DLL name, address table RVA, name
        table RVA, count) each."""
        rva, size = self.directories[13] if len(self.directories) > 13 else (0, 0)
        found = []
        if rva:
            while True:
                descriptor = self._delay_descriptor(rva)
                if descriptor is None:
                    break
                found.append(descriptor)
                rva += 32
            return found
        for section in self.sections:
            for offset in range(section[3], section[3] + section[4] - 31, 4):
                if self.u32(offset) == 1:
                    descriptor = self._delay_descriptor(section[1] + offset - section[3])
                    if descriptor is not None:
                        found.append(descriptor)
        return found

    def _delay_descriptor(self, rva):
        offset = self.offset_of(rva)
        if offset is None or offset + 32 > len(self.data):
            return None
        attributes, dll_name, module, table, names = struct.unpack_from('<IIIII', self.data, offset)
        if attributes != 1 or not dll_name or not table or not names:
            return None
        dll = self.string_at(dll_name)
        if dll is None or not dll.lower().endswith('.dll') or self.section_of(module) is None:
            return None
        if self.section_of(table) is None or self.offset_of(names) is None:
            return None
        count = 0
        while True:
            entry = self.pointer_at(names + count * self.pointer_size)
            if entry == 0:
                break
            if self.function_name(entry) is None:
                return None
            count += 1
        if count == 0:
            return None
        return (dll, table, names, count)


# `call *0x442384` (x86) and `call *0x11925(%rip)  # 0x140026110` (x64);
# not `call *0x10(%eax)` or `jmp *0x42d7a0(,%eax,4)`, whose address depends on
# a register.
INDIRECT = re.compile(r'^\s*([0-9a-f]+):\s+(?:rex\.W\s+|notrack\s+|ds\s+)*(call|jmp)[lq]?\s+\*'
                      r'(?:%ds:)?(0x[0-9a-f]+)(?:(\(%rip\))\s*#\s*(0x[0-9a-f]+)|\s*$|\s+<)')
INSTRUCTION = re.compile(r'^\s*([0-9a-f]+):\s+(.*)$')


def disassemble(objdump, path):
    """Every instruction of the executable sections: {address: text}, and
    the indirect calls and jumps through fixed slots: [(site, slot VA)]."""
    result = subprocess.run([objdump, '-d', '--no-show-raw-insn', '-M', 'suffix', path], capture_output=True,
                            text=True)
    if result.returncode != 0:
        raise ProgramError('%s failed: %s' % (objdump, result.stderr.strip()))
    instructions = {}
    through_slots = []
    for line in result.stdout.splitlines():
        match = INSTRUCTION.match(line)
        if not match:
            continue
        address = int(match.group(1), 16)
        instructions[address] = match.group(2)
        indirect = INDIRECT.match(line)
        if indirect:
            if indirect.group(4):  # relative to the instruction: objdump gives the target after '#'
                slot = int(indirect.group(5), 16)
            else:
                slot = int(indirect.group(3), 16)
            through_slots.append((address, slot))
    return instructions, through_slots


def thunk_refers_to(instructions, start, slot):
    """Whether the code at `start`, up to its first jump, hands `slot` on:
    `push $SLOT` (x86) or `lea SLOT(%rip),%rax` (x64)."""
    addresses = sorted(a for a in instructions if start <= a < start + 32)
    if not addresses or addresses[0] != start:
        return False
    target = '0x%x' % slot
    for address in addresses:
        text = instructions[address]
        if re.search(r'\$' + target + r'\b', text) or re.search(r'#\s*' + target + r'\b', text):
            return True
        if text.startswith('jmp'):
            return False
    return False


def check(path, objdump, verbose):
    with open(path, 'rb') as f:
        program = Program(f.read())
    instructions, through_slots = disassemble(objdump, path)
    imports = program.imports()
    delayed = {}
    for dll, table, names, count in program.delay_descriptors():
        for i in range(count):
            slot = table + i * program.pointer_size
            delayed[slot] = (dll, program.function_name(program.pointer_at(names + i * program.pointer_size)))

    sites = collections.defaultdict(list)
    for site, slot_va in through_slots:
        sites[slot_va].append(site)
    kinds = collections.Counter()
    failures = []
    lines = []
    for slot_va in sorted(sites):
        slot = slot_va - program.image_base
        start = program.pointer_at(slot) if program.section_of(slot) else None
        calls = len(sites[slot_va])
        where = '0x%x' % slot_va
        if slot in imports:
            dll, entry = imports[slot]
            name = program.function_name(entry)
            if name is None:
                failures.append('%s, import slot of %s: starts as 0x%x, not the RVA of a name' % (where, dll, entry))
                continue
            kinds['import'] += 1
            lines.append('  import      %s  %s!%s  (starts as the name RVA 0x%x; %d calls)' % (
                where, dll, name, entry, calls))
            continue
        described = ''
        if slot in delayed:
            dll, name = delayed[slot]
            described = ' %s!%s' % (dll, name)
        if start is None:
            failures.append('%s: outside every section (%d calls from 0x%x)' % (where, calls, sites[slot_va][0]))
            continue
        code = start - program.image_base
        if start == 0 or not program.executable(code):
            failures.append('%s%s: starts as 0x%x, %s (%d calls, the first from 0x%x)' % (
                where, described, start, 'which no loader or helper fills' if start == 0 else
                'not the address of code in the program', calls, sites[slot_va][0]))
            continue
        if slot in delayed:
            if not thunk_refers_to(instructions, start, slot_va):
                failures.append('%s%s: starts as 0x%x, which is not its delay-load thunk' % (where, described, start))
                continue
            kinds['delay-load'] += 1
            lines.append('  delay-load  %s %s  (starts as its thunk 0x%x; %d calls)' % (where, described, start, calls))
            continue
        kinds['own pointer'] += 1
        lines.append('  own pointer %s  (starts as the program\'s code at 0x%x; %d calls)' % (where, start, calls))

    print('%s: %d calls and jumps through %d fixed slots; %d delay-load slots in the file' % (
        path, len(through_slots), len(sites), len(delayed)))
    print('  slots the loader fills: %d; the delay-load helper: %d; pointers to the program\'s own code: %d' % (
        kinds['import'], kinds['delay-load'], kinds['own pointer']))
    for line in lines:
        if verbose or not line.startswith('  import'):
            print(line)
    for failure in failures:
        print('  FAIL  ' + failure)
    if failures:
        print('%d slot(s) fail' % len(failures))
        return 1
    print('every slot passes')
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('programs', nargs='+')
    parser.add_argument('--objdump', required=True)
    parser.add_argument('--verbose', action='store_true', help='list the import slots too')
    arguments = parser.parse_args()
    if not any(os.path.exists(program) for program in arguments.programs):
        print('SKIPPED: %s: not built: build them first (packaging/windows/build.sh)' % ', '.join(arguments.programs))
        return SKIPPED
    status = 0
    for program in arguments.programs:
        try:
            status |= check(program, arguments.objdump, arguments.verbose)
        except (ProgramError, OSError, struct.error) as error:
            print('FAIL: %s: %s' % (program, error))
            status = 1
    return status


if __name__ == '__main__':
    sys.exit(main())
