#!/usr/bin/env python3
"""`kovrelctl serve` beside the node exporter serving the same metrics from a
textfile (only its textfile collector, no exporter metrics of its own): scrape
latency over 10,000 scrapes from 8 kept-alive connections, resident memory,
descriptors before and after, and CPU while nobody scrapes. Then at
Prometheus' pace (a new connection per scrape) with 1, 57 and 200 instances:
the server's CPU per scrape and its memory, serve beside the C floor (mmap and
snprintf of the same families) and the node exporter, taking turns. One run,
ratios within it; nothing is asserted.

    cmake --build --preset native --target bench_serve
    bench/serve_bench.py --kovrelctl K --sim S --load L --floor F [--node-exporter PATH]
"""
import http.client
import argparse
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'tools', 'bramlink_sim'))
from sim_host import SimHost, remove_leftovers, run_tag  # noqa: E402

OPENMETRICS = 'application/openmetrics-text;version=1.0.0,text/plain;version=0.0.4;q=0.5'


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def status_kb(pid, key):
    with open('/proc/%d/status' % pid) as f:
        for line in f:
            if line.startswith(key + ':'):
                return int(line.split()[1])
    return None


def descriptors(pid):
    return len(os.listdir('/proc/%d/fd' % pid))


def cpu_ns(pid):
    """Every thread's CPU time so far (the node exporter runs several)."""
    total = 0
    for task in os.listdir('/proc/%d/task' % pid):
        try:
            with open('/proc/%d/task/%s/schedstat' % (pid, task)) as f:
                total += int(f.read().split()[0])
        except OSError:
            pass  # a thread that ended meanwhile
    return total


def switches(pid):
    return status_kb(pid, 'voluntary_ctxt_switches') + status_kb(pid, 'nonvoluntary_ctxt_switches')


def wait_port(port, timeout=10):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            socket.create_connection(('127.0.0.1', port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.05)
    raise SystemExit('nothing listens on port %d' % port)


def load(o, port, scrapes, accept=''):
    run = subprocess.run([o.load, '127.0.0.1', str(port), '/metrics', str(o.connections),
                          str(scrapes)] + ([accept] if accept else []),
                         capture_output=True, text=True)
    if not run.stdout:
        raise SystemExit('scrape_load: %s' % run.stderr)
    return json.loads(run.stdout)


def measure(o, name, pid, port, accept=''):
    load(o, port, 200, accept)  # warm-up: connections, caches, first allocations
    before = dict(rss=status_kb(pid, 'VmRSS'), fds=descriptors(pid))
    figures = load(o, port, o.scrapes, accept)
    time.sleep(0.5)  # let kept-alive connections close on both ends
    figures.update(name=name, rss_before_kb=before['rss'], rss_kb=status_kb(pid, 'VmRSS'),
                   hwm_kb=status_kb(pid, 'VmHWM'), fds_before=before['fds'],
                   fds_after=descriptors(pid))
    return figures


# Scrapes each row makes in its turn: the rows take turns, so that the load
# of a shared machine, which moves within seconds, falls on all of them alike.
TURN = 25


def paced(rows, scrapes):
    """Scrapes as Prometheus does, a connection each, `rows` (pid, port,
    headers) taking turns; per row the server's CPU per scrape in
    microseconds and the client's median in milliseconds."""
    def one(port, headers):
        connection = http.client.HTTPConnection('127.0.0.1', port, timeout=60)
        started = time.perf_counter()
        connection.request('GET', '/metrics', headers=headers)
        response = connection.getresponse()
        body = response.read()
        connection.close()
        if response.status != 200:
            raise SystemExit('paced scrape: status %d' % response.status)
        return time.perf_counter() - started, len(body)
    for _, port, headers in rows:
        for _ in range(20):
            one(port, headers)  # warm-up
    spent = [0] * len(rows)
    times = [[] for _ in rows]
    sizes = [0] * len(rows)
    for turn in range(0, scrapes, TURN):
        for i, (pid, port, headers) in enumerate(rows):
            before = cpu_ns(pid)
            for _ in range(min(TURN, scrapes - turn)):
                elapsed, sizes[i] = one(port, headers)
                times[i].append(elapsed)
            spent[i] += cpu_ns(pid) - before
    figures = []
    for i, (pid, _, _) in enumerate(rows):
        times[i].sort()
        figures.append(dict(cpu_us=spent[i] / 1000 / scrapes,
                            p50_ms=times[i][len(times[i]) // 2] * 1000, bytes=sizes[i],
                            rss_kb=status_kb(pid, 'VmHWM')))
    return figures


def spaced(servers, rounds, spacing):
    """Scrapes each server once per round over a new connection, the rounds
    `spacing` seconds apart, as a scraper at its interval meets caches gone
    cold. CPU per scrape counts every thread over the whole window, so work a
    server does between scrapes (the mapper census) is in it."""
    def one(port):
        connection = http.client.HTTPConnection('127.0.0.1', port, timeout=60)
        connection.request('GET', '/metrics')
        response = connection.getresponse()
        response.read()
        connection.close()
        if response.status != 200:
            raise SystemExit('spaced scrape: status %d' % response.status)
    for _, _, port in servers:
        one(port)
    before = {name: cpu_ns(pid) for name, pid, _ in servers}
    for _ in range(rounds):
        for _, _, port in servers:
            one(port)
        time.sleep(spacing)
    return {name: (cpu_ns(pid) - before[name]) / 1000 / rounds for name, pid, _ in servers}


def plant_copies(source_suffix, suffixes):
    """Objects holding the running host's block under more names: what a
    scrape reads of each is the same, with nobody mapping them."""
    with open('/dev/shm/Global\\BRAMLINK_IO' + source_suffix, 'rb') as f:
        block = f.read()
    for suffix in suffixes:
        with open('/dev/shm/Global\\BRAMLINK_IO' + suffix, 'wb') as f:
            f.write(block)


def paced_rows(o, first, folder):
    """Each of the three servers at Prometheus' pace over 1, 57 and 200
    instances (the first one a live host, the others copies of its block)."""
    rows = []
    prometheus_headers = {'Accept': OPENMETRICS, 'Accept-Encoding': 'gzip'}
    for count in (1, 57, 200):
        suffixes = [first] + ['%sk%d' % (first, i) for i in range(1, count)]
        plant_copies(first, suffixes[1:])
        textdir = os.path.join(folder, 'paced%d' % count)
        os.mkdir(textdir)
        for suffix in suffixes:
            subprocess.run([o.kovrelctl, 'stat', '-i', suffix, '--format', 'prometheus',
                            '--output', os.path.join(textdir, suffix + '.prom')], check=True)
        servers = []
        try:
            serve = subprocess.Popen([o.kovrelctl, 'serve', '--listen', '127.0.0.1:0'] +
                                     [arg for s in suffixes for arg in ('-i', s)],
                                     stderr=subprocess.PIPE)
            servers.append(serve)
            serve_port = int(re.search(r':(\d+)/metrics',
                                       serve.stderr.readline().decode()).group(1))
            floor_port = free_port()
            floor = subprocess.Popen([o.floor, str(floor_port)] + suffixes)
            servers.append(floor)
            node_port = free_port()
            node = subprocess.Popen([o.node_exporter,
                                     '--web.listen-address=127.0.0.1:%d' % node_port,
                                     '--collector.disable-defaults', '--collector.textfile',
                                     '--collector.textfile.directory=' + textdir,
                                     '--web.disable-exporter-metrics'],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            servers.append(node)
            wait_port(floor_port)
            wait_port(node_port)
            scrapes = o.paced_scrapes if count == 1 else max(50, o.paced_scrapes // 4)
            measured = [('kovrelctl serve', serve.pid, serve_port, {}),
                        ('kovrelctl serve, as Prometheus asks (OpenMetrics, gzip)', serve.pid,
                         serve_port, prometheus_headers),
                        ('C floor (mmap + snprintf)', floor.pid, floor_port, {}),
                        ('node exporter (textfile)', node.pid, node_port, {}),
                        ('node exporter, as Prometheus asks', node.pid, node_port,
                         prometheus_headers)]
            figures = paced([(pid, port, headers) for _, pid, port, headers in measured],
                            scrapes)
            for (name, _, _, _), row in zip(measured, figures):
                row.update(name=name, instances=count, scrapes=scrapes)
                rows.append(row)
            if count == 1 and o.spaced_rounds:
                cold = spaced([(name, pid, port) for name, pid, port, headers in measured
                               if not headers], o.spaced_rounds, o.spacing)
                for row in rows:
                    if row['instances'] == 1 and row['name'] in cold:
                        row['spaced_us'] = cold[row['name']]
        finally:
            for server in servers:
                server.kill()
                server.wait()
            for suffix in suffixes[1:]:
                os.unlink('/dev/shm/Global\\BRAMLINK_IO' + suffix)
    return rows


def idle(pids, seconds):
    start = {name: (cpu_ns(pid), switches(pid)) for name, pid in pids.items()}
    time.sleep(seconds)
    return {name: ((cpu_ns(pid) - start[name][0]) / 1e6, switches(pid) - start[name][1])
            for name, pid in pids.items()}


def print_paced(o, rows):
    print('At Prometheus\' pace: a new connection per scrape')
    print('| instances | server | scrapes | CPU per scrape | p50 | body | peak RSS |')
    print('|---|---|---|---|---|---|---|')
    for r in rows:
        print('| %d | %s | %d | %.0f µs | %.2f ms | %d B | %d kB |' % (
            r['instances'], r['name'], r['scrapes'], r['cpu_us'], r['p50_ms'], r['bytes'],
            r['rss_kb']))
    print()
    for count in sorted({r['instances'] for r in rows}):
        of = {r['name']: r for r in rows if r['instances'] == count}
        serve, floor = of['kovrelctl serve'], of['C floor (mmap + snprintf)']
        if 'spaced_us' in serve:
            print('1 instance, one scrape of each server every %g s (%d rounds): CPU per scrape, '
                  'background work included: serve %.0f µs, C floor %.0f µs, node exporter %.0f '
                  'µs; serve / C floor %.2f, serve / node exporter %.2f' % (
                      o.spacing, o.spaced_rounds, serve['spaced_us'], floor['spaced_us'],
                      of['node exporter (textfile)']['spaced_us'],
                      serve['spaced_us'] / floor['spaced_us'],
                      serve['spaced_us'] / of['node exporter (textfile)']['spaced_us']))
        node = of['node exporter (textfile)']
        print('%d instances: CPU per scrape, serve / C floor %.2f (goal at one instance: at most '
              '2); serve / node exporter %.2f, as Prometheus asks %.2f; peak RSS serve / node '
              'exporter %.2f (goal: at most 0.2); serve\'s p50 %.2f ms' % (
                  count, serve['cpu_us'] / floor['cpu_us'], serve['cpu_us'] / node['cpu_us'],
                  of['kovrelctl serve, as Prometheus asks (OpenMetrics, gzip)']['cpu_us'] /
                  of['node exporter, as Prometheus asks']['cpu_us'],
                  serve['rss_kb'] / node['rss_kb'], serve['p50_ms']))


def main():
    p = argparse.ArgumentParser(description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument('--kovrelctl', required=True)
    p.add_argument('--sim', required=True)
    p.add_argument('--load', required=True, help='bench/scrape_load')
    p.add_argument('--floor', required=True, help='bench/serve_floor')
    p.add_argument('--paced-scrapes', type=int, default=400)
    p.add_argument('--spaced-rounds', type=int, default=40,
                   help='at one instance, rounds of one scrape per server spaced apart (0: none)')
    p.add_argument('--spacing', type=float, default=0.5, help='seconds between spaced rounds')
    p.add_argument('--skip-kept-alive', action='store_true',
                   help='only the rows at Prometheus\' pace')
    p.add_argument('--node-exporter', default=shutil.which('prometheus-node-exporter') or
                   'prometheus-node-exporter')
    p.add_argument('--scrapes', type=int, default=10000)
    p.add_argument('--connections', type=int, default=8)
    p.add_argument('--idle-seconds', type=float, default=10)
    o = p.parse_args()

    remove_leftovers('bsv')
    suffix = run_tag('bsv')
    folder = tempfile.mkdtemp(prefix='kovrel-serve-bench-')
    processes = []
    try:
        with SimHost(o.sim, 'Global\\BRAMLINK_IO' + suffix) as host:
            textfile = os.path.join(folder, 'bramlink.prom')
            subprocess.run([o.kovrelctl, 'stat', '-i', suffix, '--format', 'prometheus',
                            '--output', textfile], check=True)
            serve = subprocess.Popen([o.kovrelctl, 'serve', '-i', suffix, '--listen',
                                      '127.0.0.1:0'], stderr=subprocess.PIPE)
            processes.append(serve)
            line = serve.stderr.readline().decode()
            serve_port = int(re.search(r':(\d+)/metrics', line).group(1))
            node_port = free_port()
            node = subprocess.Popen([o.node_exporter, '--web.listen-address=127.0.0.1:%d' % node_port,
                                     '--collector.disable-defaults', '--collector.textfile',
                                     '--collector.textfile.directory=' + folder,
                                     '--web.disable-exporter-metrics'],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            processes.append(node)
            wait_port(node_port)
            rows = []
            paced_table = paced_rows(o, suffix, folder)
            # Interleaved, so that the machine's load falls on both alike.
            for round_ in range(0 if o.skip_kept_alive else 2):
                rows.append(measure(o, 'kovrelctl serve', serve.pid, serve_port))
                rows.append(measure(o, 'node exporter (textfile)', node.pid, node_port))
            quiet = {}
            if not o.skip_kept_alive:
                rows.append(measure(o, 'kovrelctl serve, OpenMetrics', serve.pid, serve_port,
                                    OPENMETRICS))
                # Past the 10 s that a connection may stay open, then quiet.
                time.sleep(11)
                quiet = idle({'kovrelctl serve': serve.pid,
                              'node exporter (textfile)': node.pid}, o.idle_seconds)
            host.stop()
    finally:
        for process in processes:
            process.kill()
            process.wait()
        shutil.rmtree(folder, ignore_errors=True)
        remove_leftovers('bsv')

    print_paced(o, paced_table)
    if o.skip_kept_alive:
        return
    print()
    print('%d scrapes from %d kept-alive connections per row; one instance' % (
        o.scrapes, o.connections))
    print('| server | p50 | p99 | max | errors | body | RSS before → after | peak RSS | '
          'descriptors before → after |')
    print('|---|---|---|---|---|---|---|---|---|')
    for r in rows:
        print('| %s | %.0f µs | %.0f µs | %.1f ms | %d | %d B | %d → %d kB | %d kB | %d → %d |' % (
            r['name'], r['p50_us'], r['p99_us'], r['max_us'] / 1000, r['errors'], r['bytes'],
            r['rss_before_kb'], r['rss_kb'], r['hwm_kb'], r['fds_before'], r['fds_after']))
    print()
    serves = [r for r in rows if r['name'] == 'kovrelctl serve']
    nodes = [r for r in rows if r['name'].startswith('node')]
    for number, (serve_row, node_row) in enumerate(zip(serves, nodes), 1):
        print('round %d: p99 serve / node exporter %.2f (goal: at most 0.5); serve p99 under '
              '1 ms: %s' % (number, serve_row['p99_us'] / node_row['p99_us'],
                            'met' if serve_row['p99_us'] < 1000 else 'not met'))
    serve_rss = max(r['hwm_kb'] for r in rows if r['name'].startswith('kovrelctl'))
    node_rss = max(r['hwm_kb'] for r in rows if r['name'].startswith('node'))
    print('peak RSS, serve / node exporter: %.2f (goal: at most 0.33)' % (serve_rss / node_rss))
    grown = [r['name'] for r in rows if r['fds_after'] != r['fds_before'] or r['errors']]
    print('errors or descriptor growth: %s' % (', '.join(grown) or 'none'))
    for name, (ms, woken) in quiet.items():
        print('idle %g s, %s: %.3f ms on the CPU, %d context switches' % (
            o.idle_seconds, name, ms, woken))


if __name__ == '__main__':
    main()
