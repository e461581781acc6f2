#!/usr/bin/env python3
"""Whole-process benchmarks of kovrel against a live bramlink-sim, printed as
one table of medians and ratios from a single run. Builds nothing: give the
build directory, or each program's path.

    bench/run_benchmarks.py --build build
    cmake --build build --target bench          (builds, then runs this)

Figures: start-up to exit (kovrel, the C floor, a Python script), batch
throughput with system-call counts, reply latency under a pty, CPU time over
a long reply wait, peak resident memory, and the in-memory micro benchmarks.
No figure is asserted; goals are reported as met or not."""
import argparse
import json
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import tty

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'tools', 'bramlink_sim'))
from sim_host import SimHost, remove_leftovers, run_tag  # noqa: E402
from bench_support import (Table, TimedReader, cpu_sample, ms, ratio,  # noqa: E402
                           spawn_timed, strace_counts)

STARTUP_INPUTS = {'QUIT': b'QUIT\n', 'STAT, QUIT': b'STAT\nQUIT\n'}
SECTIONS = ('startup', 'batch', 'reply', 'memory', 'micro')
RELAYED = [b'connect', b'set apn internet', b'status all', b'disconnect']


def parse_args():
    p = argparse.ArgumentParser(description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument('--build', help='build directory holding kovrel, bench/floor, '
                   'bench/kovrel_bench and tools/bramlink_sim/bramlink-sim')
    p.add_argument('--kovrel')
    p.add_argument('--sim')
    p.add_argument('--floor')
    p.add_argument('--micro', help='kovrel_bench (Google Benchmark); optional')
    p.add_argument('--python', default='/usr/bin/python3' if os.path.exists(
        '/usr/bin/python3') else sys.executable,
        help='the interpreter a user would run the Python script with')
    p.add_argument('--python-report', default=os.path.join(HERE, 'python_report.py'))
    p.add_argument('--reps', type=int, default=200, help='start-up repetitions')
    p.add_argument('--lines', type=int, default=1000000, help='batch lines')
    p.add_argument('--tries', type=int, default=50, help='reply latency tries')
    p.add_argument('--wait-seconds', type=float, default=10.0)
    p.add_argument('--only', action='append', choices=SECTIONS,
                   help='run only this section (repeatable)')
    p.add_argument('--quick', action='store_true',
                   help='few repetitions, for trying the script itself')
    a = p.parse_args()
    if a.quick:
        a.reps, a.lines, a.tries, a.wait_seconds = 20, 100000, 10, 2.0
    found = {
        'kovrel': 'kovrel', 'floor': 'bench/floor', 'micro': 'bench/kovrel_bench',
        'sim': 'tools/bramlink_sim/bramlink-sim'}
    for key, relative in found.items():
        if getattr(a, key) is None and a.build:
            path = os.path.join(a.build, relative)
            if os.path.exists(path):
                setattr(a, key, path)
    missing = [k for k in ('kovrel', 'sim', 'floor') if not getattr(a, k)]
    if missing:
        p.error('not found: ' + ', '.join(missing) + ' (give --build or the paths)')
    return a


# ---------------------------------------------------------------- 1. start-up

def bench_startup(a, instance, table, work):
    print('start-up: %d rounds of kovrel, floor and python for each input' % a.reps,
          flush=True)
    programs = {
        'kovrel': (a.kovrel, ['kovrel', instance]),
        # argv[0] "kovrel" so the usage line, and so every byte, is the same.
        'floor': (a.floor, ['kovrel', instance]),
        'python': (a.python, [a.python, a.python_report, instance]),
    }
    inputs = {}
    for label, data in STARTUP_INPUTS.items():
        path = os.path.join(work, 'startup-%d.in' % len(inputs))
        with open(path, 'wb') as f:
            f.write(data)
        inputs[label] = path
    times = {(p, i): [] for p in programs for i in inputs}
    cpu = {(p, i): [] for p in programs for i in inputs}
    outputs = {}
    for round_number in range(a.reps + 3):
        for label, path in inputs.items():
            for name, (executable, argv) in programs.items():
                wall, used, output, _ = spawn_timed(argv, executable, path)
                if round_number < 3:  # warm-up rounds: caches, page cache
                    outputs[(name, label)] = output
                    continue
                times[(name, label)].append(wall)
                cpu[(name, label)].append(used)
    table.section('1. Start-up to exit (median of %d runs each, interleaved)' % a.reps)
    for label in inputs:
        med = {name: statistics.median(times[(name, label)]) for name in programs}
        k, f, p = med['kovrel'], med['floor'], med['python']
        for name in programs:
            what = {'floor': 'floor (C, same bytes)',
                    'python': 'python script (same bytes)'}.get(name, name)
            note = 'CPU %s' % ms(statistics.median(cpu[(name, label)]))
            if name == 'kovrel':
                note += '; %d output bytes' % len(outputs[(name, label)])
            if outputs[(name, label)] != outputs[('kovrel', label)]:
                note += '; OUTPUT DIFFERS from kovrel\'s'
            table.add('%s: %s' % (label, what), ms(med[name]), note)
        table.add('%s: kovrel / floor' % label, ratio(k, f), 'goal: at most 1.30x')
        table.add('%s: python / kovrel' % label, ratio(p, k), 'goal: about 10x or more')
        table.goal('start-up %s within 1.3x of the floor' % label, k / f <= 1.3,
                   'kovrel / floor = %s' % ratio(k, f))
        table.goal('python an order of magnitude slower (%s)' % label, p / k >= 10,
                   'python / kovrel = %s' % ratio(p, k))


# ---------------------------------------------------------------- 2. batch

def batch_input(lines):
    parts = []
    for i in range(1, lines + 1):
        if i % 1000 == 0:
            parts.append(b'STAT\n')
        elif i % 2:
            parts.append(RELAYED[(i // 2) % len(RELAYED)] + b'\n')
        else:
            parts.append(b'\n')
    parts.append(b'QUIT\n')
    return b''.join(parts)


def run_batch(command, data):
    """Pipes `data` into the command and drains its output; returns (wall,
    CPU seconds, output bytes)."""
    start = time.perf_counter()
    proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, bufsize=0)
    counted = [0]

    def drain():
        while True:
            chunk = os.read(proc.stdout.fileno(), 1 << 20)
            if not chunk:
                return
            counted[0] += len(chunk)

    reader = threading.Thread(target=drain)
    reader.start()
    try:
        proc.stdin.write(data)
    except BrokenPipeError:
        pass
    proc.stdin.close()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    reader.join()
    proc.stdout.close()
    return wall, usage.ru_utime + usage.ru_stime, counted[0], proc.returncode


def bench_batch(a, instance, table, work):
    data = batch_input(a.lines)
    lines = a.lines + 1
    print('batch: %d lines (%d bytes), then once more under strace' % (lines, len(data)),
          flush=True)
    wall, used, out_bytes, code = run_batch([a.kovrel, instance], data)
    table.section('2. Batch: %d piped lines (blank, relayed without ":", every '
                  '1000th STAT)' % lines)
    table.add('wall time', '%.3f s' % wall, 'exit code %d' % code)
    table.add('lines per second', '%.0f' % (lines / wall))
    table.add('CPU seconds (user + system)', '%.3f s' % used,
              '%.2f us per line' % (used / lines * 1e6))
    table.add('output bytes', str(out_bytes))
    trace = os.path.join(work, 'strace.txt')
    command = ['strace', '-f', '-c', '-o', trace, a.kovrel, instance]
    if shutil.which('strace') is None:
        table.add('system calls', 'n/a', 'strace not installed')
        return
    run_batch(command, data)
    counts = strace_counts(trace)
    reads, writes = counts.get('read', 0), counts.get('write', 0)
    expected_writes = -(-out_bytes // 128)
    table.add('read calls (strace -c -f)', str(reads),
              '%.0f input bytes per read' % (len(data) / max(reads, 1)))
    table.add('write calls (strace -c -f)', str(writes),
              'full 128-byte buffers need %d' % expected_writes)
    table.add('all system calls', str(counts.get('total', 0)),
              '%.3f per input line' % (counts.get('total', 0) / lines))
    table.goal('reads are block reads', reads * 4096 <= len(data) + 4096 * 64,
               '%.0f bytes per read' % (len(data) / max(reads, 1)))
    table.goal('writes follow the 128-byte buffer', writes <= expected_writes + 1,
               '%d writes for %d bytes' % (writes, out_bytes))


# ---------------------------------------------------------------- 3. reply wait

def bench_reply(a, sim, instance, table):
    print('reply latency: %d tries; then a %.0f s wait' % (a.tries, a.wait_seconds),
          flush=True)
    master, slave = os.openpty()
    tty.setraw(slave)  # no output processing: the bytes arrive as written
    proc = subprocess.Popen([a.kovrel, instance], stdin=subprocess.PIPE, stdout=slave,
                            stderr=subprocess.DEVNULL, bufsize=0)
    os.close(slave)
    out = TimedReader(master)
    _, pos = out.wait_for(b'> ', 0, 10)
    rng = random.Random(6)
    latencies, round_trips, delays = [], [], []
    try:
        for i in range(a.tries):
            delay = rng.randrange(0, 400)
            delays.append(delay)
            answer = 'PONG%03d' % i
            sim.control('reply-delay-ms %d' % delay)
            sim.control('reply ' + answer)
            sim.drain()
            sent = time.perf_counter()
            proc.stdin.write(b':ping %d\n' % i)
            replied, _ = sim.expect_timed('replied')
            printed, pos = out.wait_for(answer.encode() + b'\r\n', pos, 10)
            _, pos = out.wait_for(b'> ', pos, 10)
            latencies.append(printed - replied)
            round_trips.append(printed - sent)

        # The long wait: a ":" line the host never answers.
        sim.control('no-reply')
        proc.stdin.write(b':wait\n')
        sim.expect('command :wait')
        time.sleep(0.2)  # past the post and the first look at Reply
        before = cpu_sample(proc.pid)
        time.sleep(a.wait_seconds)
        after = cpu_sample(proc.pid)
        sim.control('set Reply=done')
        _, pos = out.wait_for(b'done\r\n', pos, 10)
        proc.stdin.write(b'QUIT\n')
        proc.stdin.close()
        proc.wait(10)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        os.close(master)

    table.section('3. Reply wait (":" lines; stdout on a pty, so kovrel flushes per line)')
    table.add('host delays (random, before writing Reply)',
              '%d..%d ms' % (min(delays), max(delays)), '%d tries' % len(delays))
    table.add('latency, median', ms(statistics.median(latencies)),
              'from the host\'s "replied" event to the reply on the pty')
    table.add('latency, maximum', ms(max(latencies)),
              'the 100 ms poll interval bounds it')
    table.add('latency, minimum', ms(min(latencies)),
              'the event travels a pipe, so a fast look can even come first')
    table.add('":" line to printed reply, median', ms(statistics.median(round_trips)),
              'includes the host\'s delay')
    cpu_s, tick_s, switches = (y - x for x, y in zip(before, after))
    table.add('kovrel CPU over a %.0f s wait' % a.wait_seconds, ms(cpu_s),
              '/proc schedstat; %d wake-ups; stat ticks %s' % (switches, ms(tick_s)))
    table.goal('reply latency maximum near the 100 ms poll interval',
               max(latencies) <= 0.120, 'maximum %s' % ms(max(latencies)))
    table.goal('CPU under 20 ms over a %.0f s wait' % a.wait_seconds,
               cpu_s * 10 / a.wait_seconds < 0.020,
               '%s in %.0f s' % (ms(cpu_s), a.wait_seconds))


# ---------------------------------------------------------------- 4. memory

def peak_rss_kb(argv, input_path):
    with open(input_path, 'rb') as stdin:
        done = subprocess.run(['/usr/bin/time', '-v'] + argv, stdin=stdin,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    match = re.search(rb'Maximum resident set size \(kbytes\): (\d+)', done.stderr)
    return int(match.group(1)) if match else None


def bench_memory(a, instance, table, work):
    table.section('4. Peak resident memory, STAT session (/usr/bin/time -v, median of 5)')
    if not os.path.exists('/usr/bin/time'):
        table.add('peak RSS', 'n/a', 'install the Debian package "time"')
        return
    path = os.path.join(work, 'memory.in')
    with open(path, 'wb') as f:
        f.write(STARTUP_INPUTS['STAT, QUIT'])
    figures = {}
    programs = [('kovrel', [a.kovrel, instance]), ('floor', [a.floor, instance]),
                ('python', [a.python, a.python_report, instance])]
    for name, argv in programs:
        figures[name] = statistics.median(peak_rss_kb(argv, path) for _ in range(5))
        table.add('peak RSS: ' + name, '%d KiB' % figures[name])
    table.add('kovrel / floor', ratio(figures['kovrel'], figures['floor']),
              "the floor's shared libraries count in full; kovrel has none")


# ---------------------------------------------------------------- 5. micro

def bench_micro(a, table, work):
    if not a.micro:
        return
    print('micro benchmarks: %s' % a.micro, flush=True)
    path = os.path.join(work, 'micro.json')
    subprocess.run([a.micro, '--benchmark_format=console', '--benchmark_out=' + path,
                    '--benchmark_out_format=json', '--benchmark_min_time=0.3'],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    with open(path) as f:
        results = json.load(f)['benchmarks']
    table.section('5. In memory (kovrel_bench, Google Benchmark; no system calls)')
    for result in results:
        scale = {'ns': 1e-9, 'us': 1e-6, 'ms': 1e-3, 's': 1.0}[result['time_unit']]
        per = result['real_time'] * scale
        notes = []
        if 'bytes_per_second' in result:
            notes.append('%.0f MB/s' % (result['bytes_per_second'] / 1e6))
        for key in ('lines/s', 'items_per_second', 'bytes/report', 'writes/line'):
            if key in result:
                value = result[key]
                notes.append('%s %s' % (key, '%.3g' % value if value < 1e3 else
                                        '%.3gk' % (value / 1e3) if value < 1e6 else
                                        '%.3gM' % (value / 1e6)))
        table.add(result['name'].replace('BM_', ''),
                  ms(per) if per >= 1e-4 else '%.0f ns' % (per * 1e9), ', '.join(notes))


# ---------------------------------------------------------------- main

def main():
    a = parse_args()
    instance = run_tag('bench')
    table = Table()
    python_version = subprocess.run(
        [a.python, '-c', 'import sys; print(sys.version.split()[0])'],
        stdout=subprocess.PIPE, text=True).stdout.strip()
    setting = 'kovrel %s; %s; python %s %s; locale %s; %d CPUs; load average %.2f' % (
        a.kovrel, os.uname().release, a.python, python_version,
        os.environ.get('LC_ALL') or os.environ.get('LC_NUMERIC') or
        os.environ.get('LANG') or 'C', os.cpu_count(), os.getloadavg()[0])
    print(setting, flush=True)
    with tempfile.TemporaryDirectory(prefix='kovrel-bench-') as work:
        wanted = set(a.only or SECTIONS)
        with SimHost(a.sim, 'Global\\BRAMLINK_IO' + instance, timeout=10,
                     label='bramlink-sim') as sim:
            if 'startup' in wanted:
                bench_startup(a, instance, table, work)
            if 'batch' in wanted:
                bench_batch(a, instance, table, work)
            if 'reply' in wanted:
                bench_reply(a, sim, instance, table)
            if 'memory' in wanted:
                bench_memory(a, instance, table, work)
            sim.stop()
        if 'micro' in wanted:
            bench_micro(a, table, work)
    remove_leftovers('bench')
    print()
    print(setting)
    print()
    print(table.render())


if __name__ == '__main__':
    main()
