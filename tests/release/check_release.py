#!/usr/bin/env python3
"""Builds the Windows release twice, in two build trees of different paths,
and checks what a user is handed: the same bytes from both builds, and PE
headers that carry the hardening, no timestamp, no debug information, and
the version resource with its manifest."""
import argparse
import hashlib
import os
import shutil
import struct
import subprocess
import sys

PROGRAMS = ['kovrel', 'kovrelctl', 'bramlink-sim']

DYNAMIC_BASE, NX_COMPAT, HIGH_ENTROPY_VA = 0x0040, 0x0100, 0x0020
PE32_PLUS = 0x20B
SUBSYSTEM_CONSOLE = 3


def build(options, tree):
    shutil.rmtree(tree, ignore_errors=True)
    configure = [options.cmake, '-S', options.source, '-B', tree, '-G', options.generator,
                 '-DCMAKE_TOOLCHAIN_FILE=' + options.toolchain,
                 '-DCMAKE_BUILD_TYPE=Release', '-DKOVREL_TESTS=OFF',
                 # A compiler cache would hand the second build the first's
                 # objects and prove nothing.
                 '-DCMAKE_CXX_COMPILER_LAUNCHER=', '-DCMAKE_C_COMPILER_LAUNCHER=']
    subprocess.run(configure, check=True, stdout=subprocess.DEVNULL)
    subprocess.run([options.cmake, '--build', tree, '-j', str(options.jobs),
                    '--target'] + PROGRAMS, check=True, stdout=subprocess.DEVNULL)
    return {p: os.path.join(tree, find_exe(tree, p)) for p in PROGRAMS}


def find_exe(tree, program):
    for root, _, files in os.walk(tree):
        if program + '.exe' in files:
            return os.path.relpath(os.path.join(root, program + '.exe'), tree)
    raise SystemExit('%s.exe not built in %s' % (program, tree))


def pe_problems(data):
    """What is wrong with the PE image `data`, as a list of texts."""
    if data[:2] != b'MZ':
        return ['no MZ header']
    pe = struct.unpack_from('<I', data, 0x3C)[0]
    if data[pe:pe + 4] != b'PE\0\0':
        return ['no PE signature']
    coff = pe + 4
    sections, timestamp, symbols_at, symbols, optional_size = struct.unpack_from(
        '<HIIIH', data, coff + 2)
    optional = coff + 20
    magic = struct.unpack_from('<H', data, optional)[0]
    if magic != PE32_PLUS:
        return ['optional header magic %#x, not PE32+' % magic]
    major_sub, minor_sub = struct.unpack_from('<HH', data, optional + 48)
    subsystem, characteristics = struct.unpack_from('<HH', data, optional + 68)
    problems = []
    for flag, name in ((DYNAMIC_BASE, 'DYNAMIC_BASE'), (NX_COMPAT, 'NX_COMPAT'),
                       (HIGH_ENTROPY_VA, 'HIGH_ENTROPY_VA')):
        if not characteristics & flag:
            problems.append('DllCharacteristics %#06x lacks %s' % (characteristics, name))
    if subsystem != SUBSYSTEM_CONSOLE:
        problems.append('subsystem %d, not the console' % subsystem)
    if (major_sub, minor_sub) != (6, 1):
        problems.append('subsystem version %d.%d, not 6.1' % (major_sub, minor_sub))
    if timestamp != 0:
        problems.append('a build timestamp (%#x)' % timestamp)
    if symbols_at or symbols:
        problems.append('a COFF symbol table')
    names = []
    for i in range(sections):
        names.append(data[optional + optional_size + 40 * i:][:8].rstrip(b'\0'))
    # Long section names (/4 ...) and .debug_* are what debug information uses.
    debug = [n for n in names if n.startswith(b'.debug') or n.startswith(b'/')]
    if debug:
        problems.append('debug sections %r' % debug)
    if b'.rsrc' not in names:
        problems.append('no resource section')
    return problems


def resource_problems(data, version):
    problems = []
    for text in ('VS_VERSION_INFO', 'FileVersion', 'ProductName', version):
        if text.encode('utf-16-le') not in data:
            problems.append('version resource lacks %r' % text)
    for text in (b'requestedExecutionLevel level="asInvoker"', b'supportedOS',
                 b'activeCodePage'):
        if text not in data:
            problems.append('manifest lacks %r' % text)
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--source', required=True)
    parser.add_argument('--work', required=True, help='a directory for the two build trees')
    parser.add_argument('--toolchain', required=True)
    parser.add_argument('--cmake', default='cmake')
    parser.add_argument('--generator', default='Ninja')
    parser.add_argument('--version', required=True, help='the version the resource must show')
    parser.add_argument('--jobs', type=int, default=2)
    options = parser.parse_args()

    first = build(options, os.path.join(options.work, 'first'))
    second = build(options, os.path.join(options.work, 'second-tree'))
    problems = []
    for program in PROGRAMS:
        with open(first[program], 'rb') as a, open(second[program], 'rb') as b:
            one, two = a.read(), b.read()
        if one != two:
            problems.append('%s.exe: two builds differ (%s, %s)' % (
                program, hashlib.sha256(one).hexdigest()[:16],
                hashlib.sha256(two).hexdigest()[:16]))
        problems += ['%s.exe: %s' % (program, p)
                     for p in pe_problems(one) + resource_problems(one, options.version)]
    for problem in problems:
        print(problem)
    if not problems:
        print('%s: identical in both builds, hardened, stripped, versioned'
              % ', '.join(p + '.exe' for p in PROGRAMS))
        shutil.rmtree(options.work, ignore_errors=True)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
