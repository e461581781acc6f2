#!/usr/bin/env python3
"""`kovrelctl serve` end to end against the stand-in host, scraped over HTTP
from this side: the metrics in both expositions (promtool and the Prometheus
client's parsers), the pages and the request bounds, and what a scrape says
when the host is stopped, stalled (SIGSTOP), killed or replaced. The Windows
build runs under Wine (--launcher) and is scraped from the Linux side."""
import argparse
import http.client
import os
import re
import shlex
import signal
import socket
import subprocess
import sys
import time


def python_with_client():
    for python in (sys.executable, '/usr/bin/python3'):
        if python and os.path.exists(python) and subprocess.run(
                [python, '-c', 'import prometheus_client'], capture_output=True).returncode == 0:
            return python
    return None


try:
    from prometheus_client.openmetrics.parser import text_string_to_metric_families as parse_om
    from prometheus_client.parser import text_string_to_metric_families as parse_text
except ImportError:
    PYTHON = python_with_client()
    if PYTHON is None or PYTHON == sys.executable:
        print('no Python here has prometheus_client (Debian: python3-prometheus-client)')
        sys.exit(1)
    os.execv(PYTHON, [PYTHON] + sys.argv)

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'tools', 'bramlink_sim'))
from sim_host import Failure, SimHost, remove_leftovers, run_tag  # noqa: E402

OPENMETRICS = ('application/openmetrics-text;version=1.0.0,application/openmetrics-text;'
               'version=0.0.1;q=0.75,text/plain;version=0.0.4;q=0.5,*/*;q=0.1')


class Failed(Exception):
    pass


def expect(condition, what):
    if not condition:
        raise Failed(what)


class Serve:
    """One `kovrelctl serve` on a port the system picks."""

    def __init__(self, o, args):
        self.proc = subprocess.Popen(o.launcher + [o.kovrelctl, 'serve', '--listen',
                                                   '127.0.0.1:0'] + args,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        line = self.proc.stderr.readline().decode('utf-8', 'replace')
        match = re.match(r'kovrelctl: serving http://127\.0\.0\.1:(\d+)/metrics$', line.strip())
        if not match:
            self.proc.kill()
            raise Failed('serve did not start: %r %r' % (line, self.proc.stderr.read()[:400]))
        self.port = int(match.group(1))

    def get(self, path='/metrics', method='GET', accept=None):
        connection = http.client.HTTPConnection('127.0.0.1', self.port, timeout=20)
        connection.request(method, path, headers={'Accept': accept} if accept else {})
        response = connection.getresponse()
        body = response.read()
        connection.close()
        return response.status, dict(response.getheaders()), body

    def samples(self, accept=None):
        """{(name, ((label, value), ...)): value} of one scrape."""
        status, headers, body = self.get(accept=accept)
        expect(status == 200, 'scrape: status %d' % status)
        parse = parse_om if accept else parse_text
        found = {}
        for family in parse(body.decode('utf-8')):
            for sample in family.samples:
                found[(sample.name, tuple(sorted(sample.labels.items())))] = sample.value
        return found

    def stop(self):
        self.proc.kill()
        self.proc.wait()


def value(samples, name, suffix, **labels):
    key = (name, tuple(sorted(dict(labels, suffix=suffix).items())))
    return samples.get(key)


def raw_request(port, data, read_for=5.0):
    """Sends bytes as they are; returns what came back before the server
    closed the connection (or `read_for` seconds passed)."""
    with socket.create_connection(('127.0.0.1', port), timeout=read_for) as s:
        s.sendall(data)
        got = b''
        try:
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    return got, True
                got += chunk
        except socket.timeout:
            return got, False


def test_scrape(o, serve, suffix):
    status, headers, body = serve.get()
    expect(status == 200, 'status %d' % status)
    expect(headers.get('Content-Type', '').startswith('text/plain; version=0.0.4'),
           'text content type: %r' % headers)
    lint = subprocess.run(['promtool', 'check', 'metrics'], input=body, capture_output=True)
    expect(lint.returncode == 0 and not lint.stdout and not lint.stderr,
           'promtool check metrics: %r' % (lint.stdout + lint.stderr))
    status, headers, om = serve.get(accept=OPENMETRICS)
    expect(headers.get('Content-Type', '').startswith('application/openmetrics-text; '
                                                      'version=1.0.0'),
           'openmetrics content type: %r' % headers)
    expect(om.endswith(b'# EOF\n'), 'openmetrics end')
    text, opened = serve.samples(), serve.samples(accept=OPENMETRICS)
    expect(set(text) == set(opened), 'the two expositions hold other series: %r' % (
        set(text) ^ set(opened)))
    expect(value(text, 'bramlink_up', suffix) == 1, 'up %r' % value(text, 'bramlink_up', suffix))
    expect(value(text, 'bramlink_up', suffix + 'x') == 0, 'the absent one is not up 0')
    expect(value(text, 'bramlink_heartbeats_total', suffix) is not None, 'no heartbeats')
    expect(value(text, 'bramlink_info', suffix, program_version='4.5', struct_version='1') == 1,
           'no info')
    if o.platform == 'posix':
        # serve maps the block too, but Kovrel's own programs are no host.
        wanted = 1 if every_process_visible() else None
        expect(value(text, 'bramlink_mappers', suffix) == wanted,
               'mappers %r, not %r' % (value(text, 'bramlink_mappers', suffix), wanted))


def every_process_visible():
    """Whether this user may read every process's maps: otherwise serve
    counts no mappers (unknown, never 0)."""
    for entry in os.listdir('/proc'):
        if entry.isdigit():
            try:
                with open('/proc/%s/maps' % entry, 'rb') as maps:
                    maps.read(1)
            except FileNotFoundError:
                pass
            except OSError:
                return False
    return True


def test_pages_and_bounds(o, serve):
    status, headers, body = serve.get('/')
    expect(status == 200 and b'href="metrics"' in body, 'index: %d %r' % (status, body[:100]))
    expect(serve.get('/other')[0] == 404, '/other is not 404')
    status, headers, _ = serve.get('/metrics', method='POST')
    expect(status == 405 and headers.get('Allow') == 'GET, HEAD', 'POST: %d %r' % (
        status, headers))
    got, closed = raw_request(serve.port, b'GET /metrics HTTP/1.1\r\nHost: x\r\nX-Big: ' +
                              b'a' * 100000 + b'\r\n\r\n')
    expect(got.startswith(b'HTTP/1.1 431 ') and closed, 'huge header: %r' % got[:80])
    got, closed = raw_request(serve.port, b'POST /metrics HTTP/1.1\r\nHost: x\r\n'
                              b'Content-Length: 100000000\r\n\r\n' + b'a' * 1000)
    expect(got.startswith(b'HTTP/1.1 413 ') and closed, 'huge body: %r' % got[:80])
    # A request that never ends holds its own connection only, and not for ever.
    slow = socket.create_connection(('127.0.0.1', serve.port), timeout=30)
    slow.sendall(b'GET /metr')
    started = time.monotonic()
    expect(serve.get()[0] == 200, 'a scrape beside a slow request')
    expect(time.monotonic() - started < 5, 'the slow request held the server')
    expect(slow.recv(100) == b'', 'the slow request got an answer')
    held = time.monotonic() - started
    slow.close()
    expect(5 < held < 20, 'the slow request was held %.1f s, expected about 10' % held)


def wait_until(serve, test, what, timeout):
    deadline = time.monotonic() + timeout
    while True:
        samples = serve.samples()
        if test(samples):
            return samples
        if time.monotonic() > deadline:
            raise Failed('%s; last scrape: %r' % (what, sorted(samples.items())[:12]))
        time.sleep(0.2)


def test_host_life(o, serve, suffix, start_host):
    """Stalled, killed, stopped and replaced, each as a scrape sees it."""
    if o.platform != 'posix':
        # A Windows section lives while anyone holds it, and serve holds the
        # earlier steps' one between scrapes: a host started under that name
        # refuses it, so host life is a POSIX step (the unit tests cover the
        # follower).
        return
    up = lambda s: value(s, 'bramlink_up', suffix)
    age = lambda s: value(s, 'bramlink_heartbeat_age_seconds', suffix)
    host = start_host(['--demo'])
    samples = wait_until(serve, lambda s: up(s) == 1, 'the host is not up', 10)
    if o.platform == 'posix':
        visible = every_process_visible()
        host_mappers = (lambda n: n) if visible else (lambda n: None)
        # A watch maps the block as well: a Kovrel program, no host.
        watch = subprocess.Popen(o.launcher + [o.kovrelctl, 'stat', '-i', suffix, '--watch',
                                               '0.5', '--format', 'json'],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.kill(host.proc.pid, signal.SIGSTOP)
        time.sleep(2.6)
        samples = serve.samples()
        expect(up(samples) == 1 and age(samples) >= 2.0 and
               value(samples, 'bramlink_mappers', suffix) == host_mappers(1),
               'stalled: up %r, age %r, mappers %r' % (up(samples), age(samples), value(
                   samples, 'bramlink_mappers', suffix)))
        os.kill(host.proc.pid, signal.SIGCONT)
        wait_until(serve, lambda s: age(s) is not None and age(s) < 1.5,
                   'the heartbeat did not come back', 5)
        # Killed: the object stays behind and nobody maps it.
        os.kill(host.proc.pid, signal.SIGKILL)
        host.proc.wait()
        samples = wait_until(serve, lambda s: up(s) == 1 and value(
            s, 'bramlink_mappers', suffix) == host_mappers(0),
                             'a killed host still counts as a mapper', 5)
        watch.kill()
        watch.wait()
        host.kill()  # removes the object
    else:
        host.stop()
    wait_until(serve, lambda s: up(s) == 0, 'a removed object is still up', 5)
    # Replaced: another host under the same name, its own values.
    host = start_host(['--set', 'ProcessCounter=7'])
    samples = wait_until(serve, lambda s: up(s) == 1, 'the new host is not up', 5)
    expect(value(samples, 'bramlink_heartbeats_total', suffix) == 7,
           'the old host\'s values: %r' % value(samples, 'bramlink_heartbeats_total', suffix))
    expect(age(samples) < 1.0, 'the old host\'s heartbeat age: %r' % age(samples))
    host.stop()
    wait_until(serve, lambda s: up(s) == 0, 'a stopped host is still up', 5)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--kovrelctl', required=True)
    parser.add_argument('--host', required=True)
    parser.add_argument('--platform', choices=('posix', 'win32'), default='posix')
    parser.add_argument('--launcher', default='')
    o = parser.parse_args()
    o.launcher = shlex.split(o.launcher)
    remove_leftovers('srv')
    suffix = run_tag('srv')
    name = 'Global\\BRAMLINK_IO' + suffix
    hosts = []

    def start_host(options=()):
        host = SimHost(o.host, name, list(options), prefix=o.launcher, timeout=60)
        hosts.append(host)
        return host

    failures = 0
    serve = None
    try:
        serve = Serve(o, ['-i', suffix, '-i', suffix + 'x'])
        steps = [('scrape', lambda: (start_host(), test_scrape(o, serve, suffix),
                                     hosts[-1].stop())),
                 ('pages and bounds', lambda: test_pages_and_bounds(o, serve)),
                 ('host stalled, killed, stopped, replaced',
                  lambda: test_host_life(o, serve, suffix, start_host))]
        for title, step in steps:
            try:
                step()
                print('ok   serve: %s' % title)
            except (Failed, Failure) as error:
                failures += 1
                print('FAIL serve: %s\n     %s' % (title, error))
            finally:
                for host in hosts:
                    host.kill()
                hosts.clear()
        if o.platform == 'posix':
            serve.proc.send_signal(signal.SIGTERM)
            code = serve.proc.wait(10)
            if code != 0:
                failures += 1
                print('FAIL serve: SIGTERM ended it with %d' % code)
            else:
                print('ok   serve: SIGTERM ends it with 0')
    finally:
        if serve:
            serve.stop()
        remove_leftovers('srv')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
