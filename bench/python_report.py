#!/usr/bin/env python3
"""What a user would write instead of the console: map the block and print
the statistics for every STAT on standard input, until QUIT. It writes the
same bytes as kovrel for STAT and QUIT, so the start-up figures compare like
with like. Usage: python_report.py [INSTANCE]"""
import mmap
import os
import struct
import sys

CRLF = '\r\n'
NAME = '/dev/shm/Global\\BRAMLINK_IO'
HEAD = [  # the console's start-up texts, for the same bytes
    'Kovrel 1.4.5c [Bramlink 4.5 release (09.10.2008)]',
    'A console for the Bramlink connection manager, by the Kovrel developers.',
    '', '(compatible with Bramlink 4.1 to 4.5)', '', 'Usage:',
    '> kovrel [INSTANCE]', '', '']
MODES = {1: 'GPRS', 2: 'UMTS'}


def text(block, at, width):
    return block[at:at + width].split(b'\0', 1)[0].decode('latin-1')


def rate(value):
    whole, fraction = divmod(value, 1000)
    return str(whole) + ('.' + ('%03d' % fraction).rstrip('0') if fraction else '')


def report(block):
    length, structure, version = struct.unpack_from('<IHH', block, 0)
    counter, = struct.unpack_from('<I', block, 120)
    volume, minutes, online, offline, up, down = struct.unpack_from('<6I', block, 124)
    mode, strength, percent, _, dbm = struct.unpack_from('<BBBBh', block, 148)
    return [
        'Laenge der Struktur: %d' % length, 'Strukturversion    : %d' % structure,
        'Programmversion    : %d.%d' % (version >> 8, version & 0xFF),
        'Prozesszaehler     : %d' % counter, '',
        'Summiertes Datenvolumen: %d kBytes' % volume,
        'Summierte Onlinezeit   : %d Minuten' % minutes, '',
        'Aktuelle Onlinezeit        : %d Sekunden' % online,
        'Aktuelle/Letzte Offlinezeit: %d Sekunden' % offline, '',
        'Upspeed  : %s kBytes/s' % rate(up), 'Downspeed: %s kBytes/s' % rate(down), '',
        'Betriebsart  : %d (%s)' % (mode, MODES.get(mode, 'unknown')),
        'Signalstaerke: %d = %d%% = %d DBM' % (strength, percent, dbm), '',
        'Netzname: ' + text(block, 154, 32), 'PLMN    : ' + text(block, 186, 7),
        'LAC     : ' + text(block, 193, 5), 'Cell-ID : ' + text(block, 198, 5), '',
        'Meldung      : ' + text(block, 203, 65),
        'Mini-Meldung : ' + text(block, 268, 49),
        'Fehlermeldung: ' + text(block, 317, 33)]


def main():
    instance = sys.argv[1] if len(sys.argv) > 1 else ''
    with open(NAME + instance, 'r+b') as f:
        block = mmap.mmap(f.fileno(), 984)
    out = HEAD + ['Instance   : ' + instance, 'Access Mode: ALL', '',
                  'Commands available:', '  QUIT - close application',
                  '  STAT - print connection statistics', '']
    text_out = CRLF.join(out) + CRLF
    for line in sys.stdin.buffer.read().decode('latin-1').splitlines():
        text_out += '> ' + CRLF  # the prompt, then the empty line after input
        word = line.lower()
        if word == 'stat':
            text_out += ''.join(field + CRLF for field in report(block))
        text_out += CRLF
        if word == 'quit':
            break
    sys.stdout.buffer.write(text_out.encode('latin-1'))


if __name__ == '__main__':
    main()
