#!/usr/bin/env python3
"""Whole-process benchmarks of kovrelctl against a live bramlink-sim, each
beside the C floor (bench/ctl_floor.c, linked dynamically and statically) and
beside a Python script doing the same job with mmap and json
(bench/ctl_python.py), printed as one table of medians and ratios from a
single run. Builds nothing:

    bench/run_ctl_benchmarks.py --build out/native
    cmake --build --preset native --target bench_ctl     (builds, then runs this)

Figures: `stat` start-up, the same with 1,000 more processes on the machine,
`send -` throughput against a host that answers at
once, reply latency, the CPU of a long wait, `list` over 10,000 objects.
No figure is asserted; goals are reported as met or not."""
import argparse
import json
import os
import random
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'tools', 'bramlink_sim'))
from sim_host import SimHost, remove_leftovers, run_tag  # noqa: E402
from bench_support import (Table, TimedReader, cpu_sample, ms, ratio,  # noqa: E402
                           spawn_timed, strace_counts)

SECTIONS = ('startup', 'crowd', 'send', 'reply', 'wait', 'list')
PROGRAMS = ('kovrelctl', 'floor', 'python')


def parse_args():
    p = argparse.ArgumentParser(description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument('--build', help='build directory holding src/ctl/kovrelctl, '
                   'bench/ctl_floor[_static] and tools/bramlink_sim/bramlink-sim')
    p.add_argument('--kovrelctl')
    p.add_argument('--sim')
    p.add_argument('--floor')
    p.add_argument('--static-floor')
    p.add_argument('--cxx-start', help='bench/cxx_start: the C++ runtime alone')
    p.add_argument('--kovrel', help='the console, for the long wait (optional)')
    p.add_argument('--baseline', help='another kovrelctl (an older build) to time '
                   'beside this one at start-up (optional)')
    p.add_argument('--python', default='/usr/bin/python3' if os.path.exists(
        '/usr/bin/python3') else sys.executable,
        help='the interpreter a user would run the Python script with')
    p.add_argument('--reps', type=int, default=200, help='start-up repetitions')
    p.add_argument('--commands', type=int, default=200, help='":" commands through send -')
    p.add_argument('--tries', type=int, default=50, help='reply latency tries')
    p.add_argument('--wait-seconds', type=float, default=10.0)
    p.add_argument('--objects', type=int, default=10000, help='objects for list')
    p.add_argument('--crowd', type=int, default=1000,
                   help='sleeping processes beside stat for the crowded start-up')
    p.add_argument('--only', action='append', choices=SECTIONS,
                   help='run only this section (repeatable)')
    p.add_argument('--quick', action='store_true',
                   help='few repetitions, for trying the script itself')
    p.add_argument('--list-child', help=argparse.SUPPRESS)
    a = p.parse_args()
    if a.quick:
        a.reps, a.commands, a.tries, a.wait_seconds, a.objects = 20, 50, 10, 2.0, 1000
        a.crowd = 100
    found = {'kovrelctl': 'src/ctl/kovrelctl', 'floor': 'bench/ctl_floor',
             'static_floor': 'bench/ctl_floor_static', 'cxx_start': 'bench/cxx_start',
             'kovrel': 'kovrel',
             'sim': 'tools/bramlink_sim/bramlink-sim'}
    for key, relative in found.items():
        if getattr(a, key) is None and a.build:
            path = os.path.join(a.build, relative)
            if os.path.exists(path):
                setattr(a, key, os.path.abspath(path))
    missing = [k for k in ('kovrelctl', 'sim', 'floor') if not getattr(a, k)]
    if missing and not a.list_child:
        p.error('not found: ' + ', '.join(missing) + ' (give --build or the paths)')
    return a


def commands(a, job, instance):
    """argv of each program for one job."""
    suffix = [instance] if instance is not None else []
    ctl = {'stat': ['stat', '-i', instance, '--format', 'json'],
           'send': ['send', '-i', instance, '-'], 'list': ['list', '--format', 'json']}[job]
    return {'kovrelctl': [a.kovrelctl] + ctl,
            'floor': [a.floor, job] + suffix,
            'python': [a.python, os.path.join(HERE, 'ctl_python.py'), job] + suffix}


def interleaved(programs, rounds, input_path='/dev/null', warmup=3):
    """Runs every program once per round, in turn; returns per program the
    lists of wall times, CPU times and page faults, and its first output."""
    runs = {name: ([], [], []) for name in programs}
    outputs = {}
    for round_number in range(rounds + warmup):
        for name, argv in programs.items():
            wall, cpu, output, faults = spawn_timed(argv, argv[0], input_path)
            outputs.setdefault(name, output)
            if round_number >= warmup:
                for series, value in zip(runs[name], (wall, cpu, faults)):
                    series.append(value)
    return runs, outputs


# The time of the look differs from run to run; every other byte must agree.
LOOK_TIME = re.compile(rb'"time":"[^"]*"')


def same_note(outputs, name):
    same = LOOK_TIME.sub(b'', outputs[name]) == LOOK_TIME.sub(b'', outputs['kovrelctl'])
    return '' if same else "; OUTPUT DIFFERS from kovrelctl's"


def system_calls(argv, work):
    if shutil.which('strace') is None:
        return None
    trace = os.path.join(work, 'strace.txt')
    subprocess.run(['strace', '-f', '-c', '-o', trace] + argv, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return strace_counts(trace).get('total')


# ---------------------------------------------------------------- 1. start-up

def bench_startup(a, instance, table, work):
    print('start-up: %d interleaved rounds of each program' % a.reps, flush=True)
    programs = commands(a, 'stat', instance)
    programs['kovrelctl --version'] = [a.kovrelctl, '--version']
    if a.static_floor:
        programs['static floor'] = [a.static_floor, 'stat', instance]
    if a.cxx_start:
        programs['C++ runtime alone'] = [a.cxx_start]
    if a.baseline:
        programs['baseline'] = [a.baseline] + programs['kovrelctl'][1:]
    runs, outputs = interleaved(programs, a.reps)
    med = {name: statistics.median(runs[name][0]) for name in programs}
    table.section('1. stat start-up to exit (median of %d runs each, interleaved; '
                  'stat -i X --format json)' % a.reps)
    for name in programs:
        calls = system_calls(programs[name], work)
        note = 'CPU %s; %d page faults; %s system calls' % (
            ms(statistics.median(runs[name][1])), statistics.median(runs[name][2]),
            calls if calls is not None else 'n/a')
        if name == 'kovrelctl':
            note += '; %d output bytes' % len(outputs[name])
        elif name not in ('kovrelctl --version', 'C++ runtime alone', 'baseline'):
            note += same_note(outputs, name)
        label = {'floor': 'floor (C, linked dynamically, same bytes)',
                 'static floor': 'floor (C, linked statically, same bytes)',
                 'python': 'python script (mmap, json; same bytes)',
                 'C++ runtime alone': 'C++ runtime alone (bench/cxx_start, linked as kovrelctl)',
                 'baseline': 'baseline kovrelctl (%s)' % a.baseline,
                 }.get(name, name)
        table.add(label, ms(med[name]), note)
    k = med['kovrelctl']
    table.add('kovrelctl / floor', ratio(k, med['floor']), 'goal: at most 1.50x')
    table.goal('stat start-up within 1.5x of the dynamic floor', k / med['floor'] <= 1.5,
               'kovrelctl / floor = %s' % ratio(k, med['floor']))
    if 'static floor' in med:
        table.add('kovrelctl / static floor', ratio(k, med['static floor']),
                  "the console's figure: 1.1x")
    if 'C++ runtime alone' in med:
        table.add('C++ runtime alone / floor', ratio(med['C++ runtime alone'], med['floor']),
                  'before main: loader, runtime, locale')
    table.add('kovrelctl --version / floor', ratio(med['kovrelctl --version'], med['floor']),
              'plus the whole command line parser; no block')
    table.add('python / kovrelctl', ratio(med['python'], k))
    if 'baseline' in med:
        table.add('baseline / floor', ratio(med['baseline'], med['floor']))


# ---------------------------------------------------------------- 1b. a crowded machine

class Crowd:
    """`count` sleeping processes for the length of a `with`, then reaped:
    what a server running thousands of processes puts beside stat."""

    def __init__(self, count):
        self.count = count
        self.procs = []

    def __enter__(self):
        try:
            for _ in range(self.count):
                self.procs.append(subprocess.Popen(
                    ['sleep', '3600'], stdin=subprocess.DEVNULL,
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exception):
        for proc in self.procs:
            proc.kill()
        for proc in self.procs:
            proc.wait()


def process_count():
    return sum(1 for entry in os.listdir('/proc') if entry.isdigit())


def bench_crowd(a, instance, table, work):
    print('start-up beside %d more processes: %d interleaved rounds' % (a.crowd, a.reps),
          flush=True)
    programs = commands(a, 'stat', instance)
    del programs['python']
    programs['kovrelctl stat --mappers'] = programs['kovrelctl'] + ['--mappers']
    with Crowd(a.crowd):
        processes = process_count()
        runs, outputs = interleaved(programs, a.reps)
        calls = {name: system_calls(argv, work) for name, argv in programs.items()}
    med = {name: statistics.median(runs[name][0]) for name in programs}
    table.section('1b. stat start-up with %d more processes on the machine (%d in all; '
                  'median of %d runs each, interleaved)' % (a.crowd, processes, a.reps))
    for name in programs:
        note = 'CPU %s; %s system calls' % (ms(statistics.median(runs[name][1])),
                                            calls[name] if calls[name] is not None else 'n/a')
        if name == 'floor':
            note += same_note(outputs, name)
        table.add({'floor': 'floor (C, linked dynamically, same bytes)'}.get(name, name),
                  ms(med[name]), note)
    k = med['kovrelctl']
    table.add('kovrelctl / floor', ratio(k, med['floor']), 'goal: at most 1.50x')
    table.add('kovrelctl stat --mappers / floor',
              ratio(med['kovrelctl stat --mappers'], med['floor']),
              'a look at every process, asked for')
    table.goal('stat start-up within 1.5x of the dynamic floor beside %d more processes'
               % a.crowd, k / med['floor'] <= 1.5, 'kovrelctl / floor = %s' % ratio(k, med['floor']))


# ---------------------------------------------------------------- 2. send -

def bench_send(a, instance, table, work):
    print('send -: %d ":" commands, 3 interleaved rounds of each program' % a.commands,
          flush=True)
    path = os.path.join(work, 'commands.in')
    with open(path, 'wb') as f:
        f.write(b''.join(b':ping %d\n' % i for i in range(a.commands)))
    runs, outputs = interleaved(commands(a, 'send', instance), 3, path, warmup=0)
    table.section('2. send -: %d ":" commands against a host that answers at once '
                  '(median of 3 runs each)' % a.commands)
    med = {name: statistics.median(runs[name][0]) for name in PROGRAMS}
    for name in PROGRAMS:
        table.add(name, '%.3f s' % med[name], '%.2f ms per command; CPU %s%s' % (
            med[name] / a.commands * 1000, ms(statistics.median(runs[name][1])),
            same_note(outputs, name)))
    table.add('kovrelctl / floor', ratio(med['kovrelctl'], med['floor']))
    table.add('python / kovrelctl', ratio(med['python'], med['kovrelctl']))
    table.goal('%d ":" commands through send - in under 1 s' % a.commands,
               med['kovrelctl'] < 1.0, '%.3f s' % med['kovrelctl'])


# ---------------------------------------------------------------- 3. reply latency

def latencies(argv, sim, tries, delays):
    """Feeds `tries` ":" lines one at a time into a running program; returns
    for each the time from the host's "replied" event to the printed reply."""
    proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, bufsize=0)
    out = TimedReader(proc.stdout.fileno())
    pos, found = 0, []
    try:
        for i in range(tries):
            answer = 'PONG%03d' % i
            sim.control('reply-delay-ms %d' % delays(i))
            sim.control('reply ' + answer)
            sim.drain()
            proc.stdin.write(b':ping %d\n' % i)
            replied, _ = sim.expect_timed('replied')
            printed, pos = out.wait_for(answer.encode() + b'\n', pos, 10)
            found.append(printed - replied)
        proc.stdin.close()
        proc.wait(10)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    return found


def bench_reply(a, sim, instance, table):
    print('reply latency: %d tries of each program; then kovrelctl against a slow host'
          % a.tries, flush=True)
    programs = commands(a, 'send', instance)
    found = {name: latencies(argv, sim, a.tries, lambda i: 0)
             for name, argv in programs.items()}
    table.section('3. Reply latency: from the host\'s "replied" event to the printed '
                  'reply (stdout a pipe)')
    for name in PROGRAMS:
        table.add('%s, host answers at once: median' % name, ms(statistics.median(found[name])),
                  'maximum %s; %d tries' % (ms(max(found[name])), len(found[name])))
    k = statistics.median(found['kovrelctl'])
    table.add('kovrelctl / floor (medians)', ratio(k, statistics.median(found['floor'])))
    table.goal('a reply printed within 5 ms of being written (median)', k < 0.005, ms(k))
    rng = random.Random(6)
    delays = [rng.randrange(0, 400) for _ in range(a.tries // 2)]
    slow = latencies(programs['kovrelctl'], sim, len(delays), lambda i: delays[i])
    table.add('kovrelctl, host answers after 0..400 ms: median', ms(statistics.median(slow)),
              'maximum %s; past 127 ms it looks every 100 ms' % ms(max(slow)))
    sim.control('reply-delay-ms 0')
    sim.control('reply OK')


# ---------------------------------------------------------------- 4. a long wait

def bench_wait(a, sim, instance, table):
    print('a %.0f s wait: the three programs wait at once for a reply that does not come'
          % a.wait_seconds, flush=True)
    sim.control('no-reply')
    programs = commands(a, 'send', instance)
    if a.kovrel:
        programs['console'] = [a.kovrel, instance]
    procs = {}
    try:
        for name, argv in programs.items():
            procs[name] = subprocess.Popen(argv, stdin=subprocess.PIPE,
                                           stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
            procs[name].stdin.write(b':wait\n')
            procs[name].stdin.flush()
        time.sleep(1.0)  # past start-up and the short first sleeps
        before = {name: cpu_sample(p.pid) for name, p in procs.items()}
        time.sleep(a.wait_seconds)
        after = {name: cpu_sample(p.pid) for name, p in procs.items()}
        sim.control('set Reply=done')
        for p in procs.values():
            p.stdin.close()
            p.wait(10)
    finally:
        for p in procs.values():
            if p.poll() is None:
                p.kill()
                p.wait()
        sim.control('reply OK')
    table.section('4. CPU over a %.0f s wait for a reply (/proc schedstat)' % a.wait_seconds)
    cpu = {}
    for name in programs:
        cpu[name], _, switches = (y - x for x, y in zip(before[name], after[name]))
        table.add({'console': 'console (kovrel, steady 100 ms)'}.get(name, name),
                  ms(cpu[name]), '%d wake-ups' % switches)
    table.add('kovrelctl / floor', ratio(cpu['kovrelctl'], cpu['floor']))
    table.add('python / kovrelctl', ratio(cpu['python'], cpu['kovrelctl']))
    if 'console' in cpu:
        table.add('kovrelctl / console', ratio(cpu['kovrelctl'], cpu['console']))
    table.goal('at most 10 ms of CPU over a 10 s wait',
               cpu['kovrelctl'] * 10 / a.wait_seconds <= 0.010,
               '%s in %.0f s' % (ms(cpu['kovrelctl']), a.wait_seconds))


# ---------------------------------------------------------------- 5. list

def list_child(a):
    """In a mount namespace of its own (see bench_list): a private /dev/shm
    with the objects, so no other program on the machine sees them."""
    subprocess.run(['mount', '-t', 'tmpfs', '-o', 'size=256m', 'kovrel-bench', '/dev/shm'],
                   check=True)
    header = struct.pack('<IHH', 984, 1, 0x0405).ljust(984, b'\0')
    for i in range(a.objects):
        with open('/dev/shm/Global\\BRAMLINK_IOlist%05d' % i, 'wb') as f:
            f.write(header)
    runs, outputs = interleaved(commands(a, 'list', None), 3, warmup=1)
    json.dump({name: {'wall': statistics.median(runs[name][0]),
                      'cpu': statistics.median(runs[name][1]),
                      'bytes': len(outputs[name]),
                      'same': outputs[name] == outputs['kovrelctl']} for name in runs},
              sys.stdout)


def bench_list(a, table):
    print('list: %d objects in a private /dev/shm, 3 interleaved rounds' % a.objects,
          flush=True)
    table.section('5. list --format json over %d objects (median of 3 runs each)' % a.objects)
    argv = [a.python, os.path.abspath(__file__), '--list-child', '1',
            '--objects', str(a.objects), '--kovrelctl', a.kovrelctl, '--floor', a.floor,
            '--python', a.python]
    done = subprocess.run(['unshare', '--mount', '--propagation', 'private'] + argv,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode != 0:
        table.add('list', 'n/a', 'needs a private /dev/shm (unshare --mount, as root): %s'
                  % done.stderr.decode(errors='replace').strip().splitlines()[-1:])
        return
    found = json.loads(done.stdout)
    for name in PROGRAMS:
        figures = found[name]
        table.add(name, '%.3f s' % figures['wall'], 'CPU %.3f s; %d output bytes%s' % (
            figures['cpu'], figures['bytes'],
            '' if figures['same'] else "; OUTPUT DIFFERS from kovrelctl's"))
    k = found['kovrelctl']['wall']
    table.add('kovrelctl / floor', ratio(k, found['floor']['wall']))
    table.add('python / kovrelctl', ratio(found['python']['wall'], k))


# ---------------------------------------------------------------- main

def main():
    a = parse_args()
    if a.list_child:
        list_child(a)
        return
    instance = run_tag('benchctl')
    table = Table()
    setting = 'kovrelctl %s; %s; python %s; %d CPUs; load average %.2f' % (
        a.kovrelctl, os.uname().release, a.python, os.cpu_count(), os.getloadavg()[0])
    print(setting, flush=True)
    wanted = set(a.only or SECTIONS)
    with tempfile.TemporaryDirectory(prefix='kovrelctl-bench-') as work:
        with SimHost(a.sim, 'Global\\BRAMLINK_IO' + instance, timeout=10,
                     label='bramlink-sim') as sim:
            if 'startup' in wanted:
                bench_startup(a, instance, table, work)
            if 'crowd' in wanted:
                bench_crowd(a, instance, table, work)
            if 'send' in wanted:
                bench_send(a, instance, table, work)
            if 'reply' in wanted:
                bench_reply(a, sim, instance, table)
            if 'wait' in wanted:
                bench_wait(a, sim, instance, table)
            sim.stop()
    if 'list' in wanted:
        bench_list(a, table)
    remove_leftovers('benchctl')
    print()
    print(setting)
    print()
    print(table.render())


if __name__ == '__main__':
    main()
