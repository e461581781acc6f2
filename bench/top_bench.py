#!/usr/bin/env python3
"""What the live view costs: the CPU of `kovrelctl top` over a minute beside
`watch -n 1 kovrelctl stat -i X` doing the same job in the same run, and the
bytes a frame sends to the terminal when only the rates change, beside a
full redraw. Not a test: prints figures for BENCHMARKS.md.

    top_bench.py --kovrelctl PATH --sim PATH [--seconds 60]

Both programs draw into pseudo-terminals of 80x24 that this script drains.
"""
import argparse
import fcntl
import os
import random
import signal
import statistics
import struct
import subprocess
import sys
import termios
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'tools', 'bramlink_sim'))
from sim_host import SimHost, remove_leftovers, run_tag  # noqa: E402

TICK = os.sysconf('SC_CLK_TCK')


class PtyProgram:
    """A program on a pseudo-terminal of a given size; a thread keeps the
    output, each read with the time it arrived."""

    def __init__(self, command, columns=80, rows=24, env=None):
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack('HHHH', rows, columns, 0, 0))
        self.proc = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave,
                                     start_new_session=True, env=env)
        os.close(slave)
        self.master = master
        self.reads = []  # (time, bytes)
        self.thread = threading.Thread(target=self._drain, daemon=True)
        self.thread.start()

    def _drain(self):
        while True:
            try:
                data = os.read(self.master, 65536)
            except OSError:
                return
            if not data:
                return
            self.reads.append((time.monotonic(), data))

    def cpu_seconds(self):
        """User and system time of the program and its reaped children."""
        with open('/proc/%d/stat' % self.proc.pid) as stat:
            fields = stat.read().rsplit(')', 1)[1].split()
        return sum(int(value) for value in fields[11:15]) / TICK

    def end(self):
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait(10)
        os.close(self.master)


def frames(reads, gap=0.1):
    """Reads closer than `gap` seconds joined into one frame each."""
    joined = []
    for when, data in reads:
        if joined and when - joined[-1][0] < gap:
            joined[-1] = (when, joined[-1][1] + data)
        else:
            joined.append((when, data))
    return [data for _, data in joined]


def cpu(options, env):
    suffix = run_tag('tbench') + 'cpu'
    with SimHost(options.sim, 'Global\\BRAMLINK_IO' + suffix, ['--demo']) as host:
        top = PtyProgram([options.kovrelctl, 'top', '-i', suffix], env=env)
        watch = PtyProgram(['watch', '-n', '1', options.kovrelctl, 'stat', '-i', suffix],
                           env=env)
        time.sleep(options.seconds)
        top_cpu, watch_cpu = top.cpu_seconds(), watch.cpu_seconds()
        top.end()
        watch.end()
        host.stop()
    print('CPU over %d s: top %.3f s, watch -n 1 kovrelctl stat %.3f s, ratio %.3f'
          % (options.seconds, top_cpu, watch_cpu, top_cpu / watch_cpu if watch_cpu else 0))


def frame_bytes(options, env):
    """Frames a fifth of a second apart (the interval takes tenths), so the
    graphs (68 samples wide beside their scale) fill within half a minute;
    measured once they are full."""
    suffix = run_tag('tbench') + 'bytes'
    count = 120
    with SimHost(options.sim, 'Global\\BRAMLINK_IO' + suffix, []) as host:
        top = PtyProgram([options.kovrelctl, 'top', '-i', suffix, '--interval', '0.2'],
                         env=env)
        # Only the rates change, and the counter, which must move or the
        # view says the host stopped.
        rng = random.Random(1)
        for frame in range(count):
            host.control('set UpSpeed=%d' % rng.randrange(20000, 90000))
            host.control('set DownSpeed=%d' % rng.randrange(100000, 900000))
            host.control('set ProcessCounter=%d' % (100 + frame))
            time.sleep(0.2)
        # A resize notice draws the whole screen again, with full graphs.
        os.kill(top.proc.pid, signal.SIGWINCH)
        time.sleep(0.5)
        top.end()
        host.stop()
    drawn = frames(top.reads)
    # The resize's frame is the last that clears the screen.
    resized = max(i for i, f in enumerate(drawn) if b'\x1b[2J' in f)
    steady = [len(f) for f in drawn[90:resized]]
    full = len(drawn[resized])
    if options.verbose:
        print(sorted(steady))
    print('bytes per frame (80x24, full graphs, rates change): median %d (min %d, max %d, '
          '%d frames); full redraw %d; median / full %.3f'
          % (statistics.median(steady), min(steady), max(steady), len(steady), full,
             statistics.median(steady) / full))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--kovrelctl', required=True)
    parser.add_argument('--sim', required=True)
    parser.add_argument('--seconds', type=int, default=60)
    parser.add_argument('--only', choices=['cpu', 'bytes'])
    parser.add_argument('--verbose', action='store_true')
    options = parser.parse_args()
    env = dict(os.environ, TERM='xterm-256color', LC_ALL='C.UTF-8')
    env.pop('NO_COLOR', None)
    remove_leftovers('tbench')
    try:
        if options.only in (None, 'bytes'):
            frame_bytes(options, env)
        if options.only in (None, 'cpu'):
            cpu(options, env)
    finally:
        remove_leftovers('tbench')


if __name__ == '__main__':
    main()
