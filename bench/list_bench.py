#!/usr/bin/env python3
"""`kovrelctl list` where any local user controls the size of the problem:
thousands of empty objects under the instance prefix, planted by another
user, and hundreds of processes whose maps `list` reads. Beside it, `ls -l`
of the same directory, the floor for visiting every object once. Printed as
one table of medians and ratios from a single run; nothing is asserted.

    bench/list_bench.py --kovrelctl out/native/src/ctl/kovrelctl
                        [--before OLD_KOVRELCTL] [--objects 10000] [--processes 200]

Needs Linux and root (to plant the objects as another user, as an attacker
would). The objects go under a name of this run's own and are removed at the
end; /dev/shm is shared, so the run is kept short."""
import argparse
import os
import pwd
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'tools', 'bramlink_sim'))
from sim_host import POSIX_OBJECTS, run_tag  # noqa: E402


def timed(command, rounds):
    """Median wall time to the first output byte and to the exit, and the
    output size of the last round."""
    firsts, totals, size = [], [], 0
    for _ in range(rounds):
        start = time.perf_counter()
        proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        first = proc.stdout.read(1)
        firsts.append(time.perf_counter() - start)
        size = len(first) + len(proc.stdout.read())
        proc.wait()
        totals.append(time.perf_counter() - start)
    return statistics.median(firsts), statistics.median(totals), size


def main():
    p = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    p.add_argument('--kovrelctl', required=True)
    p.add_argument('--before', help='an older kovrelctl to compare with')
    p.add_argument('--objects', type=int, default=10000)
    p.add_argument('--processes', type=int, default=200)
    p.add_argument('--rounds', type=int, default=5)
    a = p.parse_args()
    if os.geteuid() != 0:
        sys.exit('list_bench: needs root, to plant objects as another user')
    stranger = pwd.getpwnam('nobody')
    names = [os.path.join(POSIX_OBJECTS, 'Global\\BRAMLINK_IO%s%05d' % (run_tag('listbench'), i))
             for i in range(a.objects)]
    sleepers = []
    try:
        for name in names:
            os.close(os.open(name, os.O_CREAT | os.O_EXCL | os.O_RDWR, 0o600))
            os.chown(name, stranger.pw_uid, stranger.pw_gid)
        sleepers = [subprocess.Popen(['sleep', '600']) for _ in range(a.processes)]
        processes = sum(1 for entry in os.listdir('/proc') if entry.isdigit())
        programs = [('ls -l /dev/shm', ['ls', '-l', POSIX_OBJECTS]),
                    ('kovrelctl list', [a.kovrelctl, 'list']),
                    ('kovrelctl list --format json', [a.kovrelctl, 'list', '--format', 'json'])]
        if a.before:
            programs.append(('kovrelctl list (before)', [a.before, 'list']))
        rows = {label: timed(command, a.rounds if 'before' not in label else 1)
                for label, command in programs}
    finally:
        for proc in sleepers:
            proc.kill()
            proc.wait()
        for name in names:
            try:
                os.unlink(name)
            except OSError:
                pass
    print('%d planted objects (empty, owned by nobody), %d processes in /proc' % (
        a.objects, processes))
    print('| program | first byte | to exit | output bytes |')
    print('|---|---|---|---|')
    for label, (first, total, size) in rows.items():
        print('| %s | %.3f s | %.3f s | %d |' % (label, first, total, size))
    floor = rows['ls -l /dev/shm'][1]
    for label, (_, total, _) in rows.items():
        if label.startswith('kovrelctl'):
            print('| %s / ls -l | %.2fx | | |' % (label, total / floor))


if __name__ == '__main__':
    main()
