#!/usr/bin/env python3
"""The recorder's CPU beside the obvious alternative, in one run: `kovrelctl
record --every 1` against `kovrelctl stat --format json` started once a
second (what a cron-like loop appending to a file would cost), both against
the same demo host for the same time. Prints the CPU seconds of each scaled
to an hour, and their ratio.

    bench/record_bench.py --kovrelctl out/native/src/ctl/kovrelctl \\
        --sim out/native/tools/bramlink_sim/bramlink-sim [--seconds 60]
"""
import argparse
import os
import resource
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'tools', 'bramlink_sim'))
from sim_host import SimHost  # noqa: E402


def child_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--kovrelctl', required=True)
    parser.add_argument('--sim', required=True)
    parser.add_argument('--seconds', type=float, default=60)
    args = parser.parse_args()
    suffix = 'recbench%d' % os.getpid()
    with SimHost(args.sim, 'Global\\BRAMLINK_IO' + suffix, ['--demo']), \
            tempfile.TemporaryDirectory() as folder:
        # The recorder alone: the CPU of the children reaped in this span.
        before = child_cpu()
        recorder = subprocess.Popen(
            [args.kovrelctl, 'record', '-i', suffix, '--every', '1',
             '--db', os.path.join(folder, 'r.db')],
            stderr=subprocess.DEVNULL)
        time.sleep(args.seconds)
        recorder.send_signal(signal.SIGINT)
        recorder.wait()
        record_cpu = child_cpu() - before

        before = child_cpu()
        with open(os.path.join(folder, 'stat.ndjson'), 'wb') as out:
            end = time.monotonic() + args.seconds
            next_start = time.monotonic()
            while next_start < end:
                subprocess.run([args.kovrelctl, 'stat', '-i', suffix, '--format', 'json'],
                               stdout=out, check=True)
                next_start += 1
                time.sleep(max(0.0, next_start - time.monotonic()))
        stat_cpu = child_cpu() - before
    hour = 3600 / args.seconds
    print('CPU per hour at one look a second (%d s measured):' % args.seconds)
    print('  kovrelctl record --every 1        %7.2f s' % (record_cpu * hour))
    print('  kovrelctl stat, once a second     %7.2f s' % (stat_cpu * hour))
    print('  ratio record / stat               %7.3f' % (record_cpu / stat_cpu))


if __name__ == '__main__':
    main()
