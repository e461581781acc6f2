#!/usr/bin/env python3
"""The shipped alert rules against a real Prometheus, scraping `kovrelctl
serve` run as the hosts' user and, as root, a second one run as nobody (the
usual exporter, which may not look at other users' processes). One stand-in
host per case: a healthy one, one killed (its object left behind), one
stopped with SIGSTOP, one stopped cleanly, one never started, a block too
small and one only its owner may read. Each case must raise exactly its
alerts and the healthy one none; then an exporter is killed and the
exporter-down alert must come. An alert counts once it is pending: the
rules' `for` clauses only delay the firing of what the test sees. As root
it runs in a process namespace of its own, where root sees every process
(a container may hide some from it), so the host-gone alert is tried too."""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'tools', 'bramlink_sim'))
from sim_host import SimHost, remove_leftovers, run_tag  # noqa: E402
from live_prometheus import (Failed, api, print_log, program_arguments,  # noqa: E402
                             start_prometheus, start_serve, wait_for)

NOBODY = ['setpriv', '--reuid=nobody', '--regid=nogroup', '--clear-groups']
ABSENT = 'BramlinkInstanceAbsent'
STALLED = 'BramlinkHeartbeatStalled'
HOST_GONE = 'BramlinkHostGone'

# case: (host options or None for no host, what happens to it once scraped,
#        alerts from the hosts' user's exporter, from nobody's)
CASES = {
    'healthy': (['--permissions', '0644'], None, set(), set()),
    'killed': (['--permissions', '0644'], 'kill', {STALLED, HOST_GONE}, {STALLED}),
    'frozen': (['--permissions', '0644'], 'stop', {STALLED}, {STALLED}),
    'ended': (['--permissions', '0644'], 'end', {ABSENT}, {ABSENT}),
    'never': (None, None, {ABSENT}, {ABSENT}),
    'small': (['--permissions', '0644', '--size', '500'], None, {ABSENT}, {ABSENT}),
    'private': (['--permissions', '0600'], None, set(), {ABSENT}),
}


def metrics(target):
    with urllib.request.urlopen('http://%s/metrics' % target, timeout=10) as page:
        return page.read().decode('utf-8')


def publishes_mappers(target, line):
    """Whether the exporter publishes the mappers: its first look at the
    processes follows the first scrape within moments where it may see them
    all, and never gives a count where it may not."""
    deadline = time.monotonic() + 5
    while line not in metrics(target):
        if time.monotonic() > deadline:
            return False
        time.sleep(0.2)
    return True


def active_alerts(port):
    """{(exporter target, suffix or None): alert names}, pending or firing."""
    found = {}
    for alert in api(port, '/api/v1/alerts')['alerts']:
        labels = alert['labels']
        key = (labels.get('instance'), labels.get('suffix'))
        found.setdefault(key, set()).add(labels['alertname'])
    return found


def expected_alerts(exporters, tag, sees_every_process):
    want = {}
    for case, (_, _, own, nobody) in CASES.items():
        for exporter, target in exporters.items():
            names = set(own if exporter == 'own' else nobody)
            # Where some process is hidden even from the exporter's user, the
            # mappers are unknown and no host-gone alert can be raised.
            if not sees_every_process[exporter]:
                names.discard(HOST_GONE)
            if names:
                want[(target, tag + case)] = names
    return want


def differences(want, got):
    keys = sorted(set(want) | set(got), key=str)
    return ['%s %s: want %s, got %s' % (key[0], key[1], sorted(want.get(key, ())),
                                        sorted(got.get(key, ())))
            for key in keys if want.get(key, set()) != got.get(key, set())]


def settle(port, want, timeout):
    """Waits until the alerts are `want` at three looks in a row; the
    differences of the last look otherwise."""
    deadline = time.monotonic() + timeout
    agreeing = 0
    while True:
        problems = differences(want, active_alerts(port))
        agreeing = 0 if problems else agreeing + 1
        if agreeing == 3:
            return []
        if time.monotonic() > deadline:
            return problems
        time.sleep(1)


def main():
    parser = program_arguments(__doc__)
    # The pid of the process that made the namespace: inside, every run is
    # process 1, but the objects' names are shared with other runs.
    parser.add_argument('--in-namespace', type=int, help=argparse.SUPPRESS)
    o = parser.parse_args()
    unshare = ['unshare', '--pid', '--fork', '--mount-proc']
    if (os.geteuid() == 0 and o.in_namespace is None and shutil.which('unshare')
            and subprocess.run(unshare + ['true']).returncode == 0):
        remove_leftovers('alert')
        try:
            return subprocess.run(unshare + [sys.executable] + sys.argv +
                                  ['--in-namespace', str(os.getpid())]).returncode
        finally:
            remove_leftovers('alert')

    # Inside, no other run's process is seen: their objects are left alone.
    if o.in_namespace is None:
        remove_leftovers('alert')
    tag = 'alert%dn' % o.in_namespace if o.in_namespace else run_tag('alert')
    work = tempfile.mkdtemp(prefix='kovrel-alerts.')
    hosts, serves, prometheus = {}, {}, None
    try:
        for case, (options, _, _, _) in CASES.items():
            if options is not None:
                hosts[case] = SimHost(o.host, 'Global\\BRAMLINK_IO' + tag + case,
                                      ['--demo'] + options)
        serve_argv = [o.kovrelctl, 'serve']
        for case in CASES:
            serve_argv += ['-i', tag + case]
        exporters = {}
        serves['own'], exporters['own'] = start_serve(serve_argv)
        if os.geteuid() == 0:
            serves['nobody'], exporters['nobody'] = start_serve(NOBODY + serve_argv)
        else:
            print('not root: no exporter as another user than the hosts\'')
        # The exporter publishes the mappers only where it sees every process.
        mappers_line = 'bramlink_mappers{suffix="%shealthy"}' % tag
        sees_every_process = {exporter: publishes_mappers(target, mappers_line)
                              for exporter, target in exporters.items()}
        if not sees_every_process['own']:
            print('some process is hidden from this user: the host-gone alert is not tried')

        prometheus, port = start_prometheus(o.prometheus, o.promtool, work,
                                            list(exporters.values()))
        try:
            wait_for('a scrape of every exporter', lambda: len(api(
                port, '/api/v1/query', query='up{job="bramlink"} == 1')['result'])
                == len(exporters), 60)
        except Failed:
            print_log(work)
            raise
        for case, (_, fault, _, _) in CASES.items():
            if fault == 'kill':
                hosts[case].proc.kill()
                hosts[case].proc.wait()
            elif fault == 'stop':
                hosts[case].proc.send_signal(signal.SIGSTOP)
            elif fault == 'end':
                hosts[case].stop()

        # A heartbeat is stalled 30 s after it stood still.
        want = expected_alerts(exporters, tag, sees_every_process)
        problems = settle(port, want, 75)
        # The exporter itself down: the alerts above resolve, this one comes.
        down = 'nobody' if 'nobody' in serves else 'own'
        serves[down].kill()
        serves[down].wait()
        want = {key: names for key, names in want.items() if key[0] != exporters[down]}
        want[(exporters[down], None)] = {'BramlinkExporterDown'}
        problems += settle(port, want, 30)

        for problem in problems:
            print('FAIL ' + problem)
        print('%d cases through %d exporters, %d problems'
              % (len(CASES), len(exporters), len(problems)))
        return 1 if problems else 0
    except Failed as error:
        print('FAIL %s' % error)
        return 1
    finally:
        for process in [prometheus] + list(serves.values()):
            if process:
                process.kill()
                process.wait()
        for host in hosts.values():
            if host.proc.poll() is None:
                host.proc.send_signal(signal.SIGCONT)
            host.kill()
        if o.in_namespace is None:
            remove_leftovers('alert')
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
