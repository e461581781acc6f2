#!/usr/bin/env python3
"""What a user would write instead of kovrelctl, with mmap and json: the same
jobs and, for the benchmark's blocks, the same bytes.

    ctl_python.py stat INSTANCE    the block as one JSON object
    ctl_python.py send INSTANCE    each line of standard input posted, its
                                   reply awaited (1, 2, 4, ... ms, then every
                                   100 ms) and printed
    ctl_python.py list             every instance as a JSON array"""
import json
import mmap
import os
import pwd
import struct
import sys
import time

SHM = '/dev/shm/'
GLOBAL, LOCAL = 'Global\\BRAMLINK_IO', 'BRAMLINK_IO'
BLOCK = 984
COMMAND_AT, COMMAND_SIZE, REPLY_AT, REPLY_SIZE = 20, 100, 384, 600
MODES = {1: 'GPRS', 2: 'UMTS'}
TEXTS = [('network_name', 154, 32), ('plmn', 186, 7), ('lac', 193, 5), ('cell_id', 198, 5),
         ('message', 203, 65), ('mini_message', 268, 49), ('error_message', 317, 33)]


def dump(value):
    sys.stdout.write(json.dumps(value, ensure_ascii=False, separators=(',', ':')) + '\n')


def open_block(instance, writable):
    with open(SHM + GLOBAL + instance, 'r+b' if writable else 'rb') as f:
        return mmap.mmap(f.fileno(), BLOCK,
                         access=mmap.ACCESS_WRITE if writable else mmap.ACCESS_READ)


def text(block, at, width):
    return block[at:at + width].split(b'\0', 1)[0].decode('cp1252', 'replace')


def utc_now():
    now = time.time_ns() // 1000000
    return time.strftime('%Y-%m-%dT%H:%M:%S', time.gmtime(now // 1000)) + '.%03dZ' % (now % 1000)


def stat(instance):
    view = open_block(instance, False)
    b, again = view[:BLOCK], view[:BLOCK]
    length, structure, version = struct.unpack_from('<IHH', b, 0)
    numbers = struct.unpack_from('<7I', b, 120)
    mode, strength, percent, _, dbm = struct.unpack_from('<BBBBh', b, 148)
    record = {'schema_version': 1, 'time': utc_now(), 'instance': instance, 'up': True,
              'state': 'up', 'name': GLOBAL + instance, 'access': 'ALL', 'consistent': b == again,
              'struct_length': length, 'struct_version': structure, 'program_version': version,
              'program_version_text': '%d.%d' % (version >> 8, version & 0xFF)}
    record.update(zip(('process_counter', 'total_volume_kb', 'total_online_minutes',
                       'online_seconds', 'offline_seconds', 'up_speed', 'down_speed'), numbers))
    record.update(network_mode=mode, network_mode_name=MODES.get(mode, 'unknown'),
                  signal_strength=strength, signal_percent=percent, signal_dbm=dbm)
    record.update((key, text(b, at, width)) for key, at, width in TEXTS)
    dump(record)


def send(instance):
    b = open_block(instance, True)
    for line in sys.stdin.buffer:
        command = line.rstrip(b'\r\n')
        if not command or len(command) >= COMMAND_SIZE:
            continue
        b[REPLY_AT] = 0
        b[COMMAND_AT:COMMAND_AT + len(command) + 1] = command + b'\0'
        pause = 0.001
        while command[:1] == b':' and b[REPLY_AT] == 0:
            time.sleep(pause)
            pause = min(pause * 2, 0.1)
        sys.stdout.write(text(b, REPLY_AT, REPLY_SIZE) + '\n')
        sys.stdout.flush()


def mapped_objects():
    """Every /dev/shm object some process maps: one pass over /proc."""
    found = {}
    for pid in filter(str.isdigit, os.listdir('/proc')):
        try:
            with open('/proc/%s/maps' % pid) as maps:
                for line in maps:
                    at = line.find(' ' + SHM)
                    if at >= 0:
                        found.setdefault(line[at + 1 + len(SHM):].rstrip('\n'), set()).add(int(pid))
        except OSError:
            pass
    return found


def listing():
    mapped = mapped_objects()
    owners = {}
    entries = []
    for name in sorted(n for n in os.listdir(SHM) if n.startswith((GLOBAL, LOCAL))):
        glob = name.startswith(GLOBAL)
        with open(SHM + name, 'rb') as f:
            info = os.fstat(f.fileno())
            with mmap.mmap(f.fileno(), BLOCK, access=mmap.ACCESS_READ) as b:
                structure, version = struct.unpack_from('<HH', b, 4)
        if info.st_uid not in owners:
            owners[info.st_uid] = pwd.getpwuid(info.st_uid).pw_name
        entries.append({
            'instance': name[len(GLOBAL if glob else LOCAL):], 'name': name,
            'scope': 'global' if glob else 'local', 'access': 'ALL', 'size': info.st_size,
            'StructVersion': structure, 'ProgramVersion': version,
            'owner': owners[info.st_uid],
            'mappers': [{'pid': pid} for pid in sorted(mapped.get(name, ()))]})
    dump(entries)


if __name__ == '__main__':
    job = sys.argv[1] if len(sys.argv) > 1 else ''
    instance = sys.argv[2] if len(sys.argv) > 2 else ''
    {'stat': lambda: stat(instance), 'send': lambda: send(instance), 'list': listing}[job]()
