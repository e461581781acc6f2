#!/usr/bin/env python3
"""Writes the seed inputs of fuzz_session into corpus/fuzz_session/.

FuzzedDataProvider takes numbers from the end of the input and bytes from the
front; Seed() lays a session out in the order fuzz_session.cc decodes it.
Run it again after changing that order: python3 make_session_seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
NONE, READ, WRITE, ALL = range(4)


class Seed:
    def __init__(self):
        self.front = bytearray()
        self.tail = []  # in the order the numbers are taken

    def number(self, value, width):
        """A number read with ConsumeIntegralInRange from the range's minimum."""
        for shift in reversed(range(width)):
            self.tail.append((value >> (8 * shift)) & 0xFF)

    def text(self, data):
        """A ConsumeRandomLengthString, closed by a backslash pair."""
        self.front += data.replace(b"\\", b"\\\\") + b"\\;"

    def data(self):
        return bytes(self.front) + bytes(reversed(self.tail))


def block():
    b = bytearray(984)
    struct.pack_into("<IHH", b, 0, 984, 1, 0x0405)
    struct.pack_into("<7I", b, 120, 17, 123456, 4242, 3600, 12, 1500, 123456)
    struct.pack_into("<BBBxh", b, 148, 2, 21, 67, -73)
    for offset, text in ((154, b"Kovrel Mobil"), (186, b"2620199"), (193, b"4E21"),
                         (198, b"1A2B3"), (203, b"Verbunden"), (268, b"ok"),
                         (317, b"")):
        b[offset:offset + len(text)] = text
    return bytes(b)


def session(mode, argument, stdin, plans=(), global_name=True, refuse_at_map=False,
            console=False, separator=b".", cut=300, block_bytes=None):
    s = Seed()
    s.number(mode, 1)
    s.number(1 if global_name else 0, 1)
    s.number(1 if refuse_at_map else 0, 1)
    s.number(1 if console else 0, 1)
    s.number(separator[0], 1)
    s.number(cut - 1, 2)
    s.text(argument)
    s.number(len(plans), 1)
    for polls, cancel, reply in plans:
        s.number(polls, 1)
        s.number(0 if cancel else 1, 1)
        s.number(len(reply) - 1, 2)
        s.front += reply
    data = block() if block_bytes is None else block_bytes
    s.number(len(data), 2)
    s.front += data
    s.front += stdin
    return s.data()


SEEDS = {
    "all_stat_relay_quit": session(
        ALL, b" 7\t", b"STAT\r\nstatus\n:ping\n\nQUIT\r\n", plans=[(2, False, b"pong\r\nline 2")]),
    "write_local_cancel": session(
        WRITE, b"", b":wait\r\n:again\r\nstat\r\n", plans=[(1, True, b"x"), (0, False, b"y" * 600)],
        global_name=False, refuse_at_map=True, console=True, separator=b",", cut=3),
    "read_refusals": session(
        READ, b"a b", b"Stat\nhello\n" + b"x" * 120 + b"\nQUIT ", refuse_at_map=True),
    "none_eof": session(NONE, b"\x01inst\x7f", b"STAT\nhi\x1ajunk\nqu\x00it\n\r\n"),
    "all_no_nuls": session(ALL, b"0", b"STAT\n:\nquit\n", plans=[(0, False, b"z" * 599)],
                           block_bytes=bytes([0x41 + i % 26 for i in range(984)])),
}

if __name__ == "__main__":
    out = os.path.join(HERE, "corpus", "fuzz_session")
    os.makedirs(out, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
