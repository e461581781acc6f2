#!/usr/bin/env python3
"""A throw-away POSIX stand-in for bramlink-sim, for working on the runner
itself: it speaks the same command line and control protocol
(tools/bramlink_sim/README.md) for the options the scenarios use. The real
host is what CTest runs; use this only with `--host tests/e2e/fake_host.py`."""
import mmap
import os
import select
import sys
import time

SIZE = 984
FIELDS = {  # name: (offset, width, kind)
    'StructLength': (0, 4, 'u'), 'StructVersion': (4, 2, 'u'),
    'ProgramVersion': (6, 2, 'u'), 'Command': (20, 100, 't'),
    'ProcessCounter': (120, 4, 'u'), 'TotalVolumeKB': (124, 4, 'u'),
    'TotalOnlineMinutes': (128, 4, 'u'), 'OnlineSeconds': (132, 4, 'u'),
    'OfflineSeconds': (136, 4, 'u'), 'UpSpeed': (140, 4, 'u'),
    'DownSpeed': (144, 4, 'u'), 'NetworkMode': (148, 1, 'u'),
    'SignalStrength': (149, 1, 'u'), 'SignalPercent': (150, 1, 'u'),
    'SignalDbm': (152, 2, 's'), 'NetworkName': (154, 32, 't'),
    'Plmn': (186, 7, 't'), 'Lac': (193, 5, 't'), 'CellId': (198, 5, 't'),
    'Message': (203, 65, 't'), 'MiniMessage': (268, 49, 't'),
    'ErrorMessage': (317, 33, 't'), 'Reply': (384, 600, 't'),
}


def unescape(text):
    out, i = bytearray(), 0
    while i < len(text):
        c = text[i]
        if c == '\\' and i + 1 < len(text):
            n = text[i + 1]
            if n == 'x':
                out.append(int(text[i + 2:i + 4], 16))
                i += 4
                continue
            out += {'n': b'\n', 'r': b'\r', '\\': b'\\'}[n]
            i += 2
            continue
        out += c.encode('latin-1')
        i += 1
    return bytes(out)


def escape(data):
    return ''.join(chr(b) if 0x20 <= b <= 0x7E and b != 0x5C else '\\x%02X' % b
                   for b in data)


def text_of(data):
    return data.split(b'\0', 1)[0]


class Host:
    def __init__(self, argv):
        self.name, self.size, self.perm = 'Global\\BRAMLINK_IO', SIZE, 0o600
        self.reply, self.delay, self.no_reply = b'OK', 0, False
        self.edits, fill, empty = [], None, False
        it = iter(argv)
        for arg in it:
            if arg == '--name': self.name = next(it)
            elif arg == '--size': self.size = int(next(it))
            elif arg == '--set': self.edits.append(('set', next(it)))
            elif arg == '--bytes': self.edits.append(('bytes', next(it)))
            elif arg == '--fill': fill = int(next(it), 16)
            elif arg == '--empty': empty = True
            elif arg == '--reply': self.reply = unescape(next(it))
            elif arg == '--reply-delay-ms': self.delay = int(next(it))
            elif arg == '--no-reply': self.no_reply = True
            elif arg == '--permissions': self.perm = int(next(it), 8)
            elif arg == '--demo': pass
            else: sys.exit('fake_host: unknown option ' + arg)
        self.path = '/dev/shm/' + self.name
        fd = os.open(self.path, os.O_RDWR | os.O_CREAT | os.O_EXCL, self.perm)
        os.fchmod(fd, self.perm)
        os.ftruncate(fd, self.size)
        self.fd = fd
        self.map = mmap.mmap(fd, SIZE) if self.size >= SIZE else None
        self.live = self.size >= SIZE
        if self.live:
            if fill is not None:
                self.map[0:SIZE] = bytes([fill]) * SIZE
            elif not empty:
                self.apply('set', 'StructLength=984')
                self.apply('set', 'ProgramVersion=0x0405')
            for kind, value in self.edits:
                self.apply(kind, value)
        self.seen = text_of(self.map[20:120]) if self.live else b''
        self.replied = False

    def apply(self, kind, value):
        key, _, val = value.partition('=')
        if kind == 'bytes':
            data = bytes.fromhex(val)
            self.map[int(key):int(key) + len(data)] = data
            return
        off, width, t = FIELDS[key]
        if t == 't':
            data = unescape(val)[:width]
            if len(data) < width:
                data += b'\0'
        else:
            data = (int(val, 0) & ((1 << 8 * width) - 1)).to_bytes(width, 'little')
        self.map[off:off + len(data)] = data

    def say(self, line):
        sys.stdout.write(line + '\n')
        sys.stdout.flush()

    def control(self, line):
        word, _, rest = line.partition(' ')
        if word in ('set', 'bytes'):
            self.apply(word, rest)
        elif word == 'reply':
            self.reply, self.no_reply = unescape(rest), False
        elif word == 'no-reply':
            self.no_reply = True
        elif word == 'reply-delay-ms':
            self.delay = int(rest)
        elif word == 'shrink':
            os.ftruncate(self.fd, int(rest))
            self.live = False
        elif word == 'unlink':
            os.unlink(self.path)
        else:
            self.say('error unknown control line')
            return
        self.say('ok')

    def watch(self):
        command = text_of(self.map[20:120])
        reply_clear = self.map[384] == 0
        if command == self.seen and not (self.replied and reply_clear):
            return
        if command == self.seen:
            time.sleep(0.005)
            if text_of(self.map[20:120]) != command:
                return
        self.seen, self.replied = command, False
        self.say('command ' + escape(command))
        if command.startswith(b':') and not self.no_reply:
            time.sleep(self.delay / 1000)
            data = self.reply[:600]
            self.map[384:384 + len(data)] = data
            if len(data) < 600:
                self.map[384 + len(data)] = 0
            self.replied = True
            self.say('replied')

    def run(self):
        self.say('ready')
        buffered = b''
        while True:
            if select.select([0], [], [], 0.001)[0]:
                chunk = os.read(0, 4096)
                if not chunk:
                    break
                buffered += chunk
                while b'\n' in buffered:
                    line, buffered = buffered.split(b'\n', 1)
                    line = line.decode('latin-1').rstrip('\r')
                    if line == 'stop':
                        return self.finish()
                    self.control(line)
            if self.live:
                self.watch()
        self.finish()

    def finish(self):
        self.say('block ' + self.map[0:SIZE].hex().upper() if self.live else 'block gone')
        try:
            os.unlink(self.path)
        except FileNotFoundError:
            pass


if __name__ == '__main__':
    Host(sys.argv[1:]).run()
