#!/usr/bin/env python3
"""`kovrelctl serve` end to end against the stand-in host, scraped over HTTP
from this side: the metrics in both expositions (promtool and the Prometheus
client's parsers), the pages and the request bounds, and what a scrape says
when the host is stopped, stalled (SIGSTOP), killed or replaced. The Windows
build runs under Wine (--launcher) and is scraped from the Linux side."""
import argparse
import base64
import gzip
import http.client
import os
import re
import resource
import selectors
import shlex
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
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
sys.path.insert(0, os.path.join(HERE, '..', '..', 'monitoring'))
import live_prometheus  # noqa: E402

OPENMETRICS = ('application/openmetrics-text;version=1.0.0,application/openmetrics-text;'
               'version=0.0.1;q=0.75,text/plain;version=0.0.4;q=0.5,*/*;q=0.1')


class Failed(Exception):
    pass


def expect(condition, what):
    if not condition:
        raise Failed(what)


class Serve:
    """One `kovrelctl serve` on a port the system picks."""

    def __init__(self, o, args, descriptors=None, context=None, user=None):
        limit = (lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (descriptors, descriptors))
                 ) if descriptors else None
        self.proc = subprocess.Popen(o.launcher + [o.kovrelctl, 'serve', '--listen',
                                                   '127.0.0.1:0'] + args,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, preexec_fn=limit,
                                     start_new_session=True)
        line = self.proc.stderr.readline().decode('utf-8', 'replace')
        match = re.match(r'kovrelctl: serving (https?)://127\.0\.0\.1:(\d+)/metrics$', line.strip())
        if not match:
            self.stop()
            raise Failed('serve did not start: %r %r' % (line, self.proc.stderr.read()[:400]))
        self.scheme, self.port = match.group(1), int(match.group(2))
        self.context, self.user = context, user

    def get(self, path='/metrics', method='GET', accept=None, user=None):
        """One request; over TLS with the context given at the start, as
        `user` ("name:password"), by default the one given at the start."""
        if self.scheme == 'https':
            connection = http.client.HTTPSConnection('127.0.0.1', self.port, timeout=20,
                                                     context=self.context)
        else:
            connection = http.client.HTTPConnection('127.0.0.1', self.port, timeout=20)
        headers = {'Accept': accept} if accept else {}
        user = user if user is not None else self.user
        if user:
            headers['Authorization'] = 'Basic ' + base64.b64encode(user.encode()).decode()
        connection.request(method, path, headers=headers)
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
        # The whole group: under a launcher (strace, Wine) the process
        # started is not serve, and killing it alone left serve running.
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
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
    if o.platform == 'posix' and every_process_visible():
        # The mappers come from a look at the processes made beside the
        # scrapes, the first one as soon as serve is scraped.
        wait_until(serve, lambda s: value(s, 'bramlink_mappers', suffix) is not None,
                   'no mappers counted', MAPPERS_PASS)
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
        mappers = lambda s: value(s, 'bramlink_mappers', suffix)
        expect(mappers(text) == (1 if every_process_visible() else None),
               'mappers %r' % mappers(text))
        age = value(text, 'bramlink_mappers_age_seconds', suffix)
        expect((age is None) == (mappers(text) is None) and (age is None or 0 <= age <= 30),
               'mappers %r, their age %r' % (mappers(text), age))


# The longest wait for serve's next look at the processes (one every 10 s).
MAPPERS_PASS = 25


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
    # Any method but GET and HEAD is refused whatever its body; a GET with a
    # body is refused unread.
    got, closed = raw_request(serve.port, b'POST /metrics HTTP/1.1\r\nHost: x\r\n'
                              b'Content-Length: 100000000\r\n\r\n' + b'a' * 1000)
    expect(got.startswith(b'HTTP/1.1 405 ') and b'Allow: GET, HEAD' in got and closed,
           'POST with a body: %r' % got[:120])
    got, closed = raw_request(serve.port, b'GET /metrics HTTP/1.1\r\nHost: x\r\n'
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


def answer_parts(got):
    """(status line, {lower-case header: value}, body) of one raw answer."""
    head, _, body = got.partition(b'\r\n\r\n')
    lines = head.decode('latin-1').split('\r\n')
    fields = dict((k.strip().lower(), v.strip()) for k, _, v in
                  (line.partition(':') for line in lines[1:]))
    return lines[0], fields, body


def steady(body):
    """A scrape's body without what changes between scrapes (its duration)."""
    return re.sub(rb'\nkovrelctl_scrape_duration_seconds [0-9.e+-]+\n', b'\n', body)


def test_connection_handling(o, serve):
    """What the socket sees: a close asked for is honoured, HEAD has no body,
    an absolute target is routed, gzip when asked. serve holds an idle
    connection for 60 s here, so one kept open shows as not closed."""
    plain = steady(serve.get()[2])
    for request in (b'GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n',
                    b'GET /metrics HTTP/1.0\r\n\r\n',
                    b'GET http://127.0.0.1/metrics HTTP/1.0\r\n\r\n'):
        got, closed = raw_request(serve.port, request, read_for=5)
        status, fields, body = answer_parts(got)
        expect(status.startswith('HTTP/1.1 200 ') and steady(body) == plain,
               '%r: %r' % (request, got[:200]))
        expect(closed, '%r: the connection stayed open' % request)
    got, closed = raw_request(serve.port, b'HEAD /metrics HTTP/1.1\r\nHost: x\r\n'
                              b'Connection: close\r\n\r\n')
    status, fields, body = answer_parts(got)
    expect(status.startswith('HTTP/1.1 200 ') and fields.get('content-length')
           and body == b'' and closed, 'HEAD: %r' % got[:400])
    # Kept alive, a HEAD's answer ends at its head: the next answer follows it.
    got, closed = raw_request(serve.port, b'HEAD / HTTP/1.1\r\nHost: x\r\n\r\n'
                              b'GET /other HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n')
    status, fields, rest = answer_parts(got)
    expect(status.startswith('HTTP/1.1 200 ') and rest.startswith(b'HTTP/1.1 404 '),
           'HEAD then GET: %r' % got[:600])
    got, closed = raw_request(serve.port, b'GET /metrics HTTP/1.1\r\nHost: x\r\n'
                              b'Accept-Encoding: br;q=1, gzip;q=0.5\r\nConnection: close\r\n\r\n')
    status, fields, body = answer_parts(got)
    if o.platform == 'posix':
        expect(fields.get('content-encoding') == 'gzip' and steady(gzip.decompress(body)) == plain,
               'gzip asked for: %r' % got[:300])
    else:
        expect('content-encoding' not in fields and steady(body) == plain, 'gzip on Windows: %r' % got[:300])
    got, closed = raw_request(serve.port, b'GET /metrics HTTP/1.1\r\nHost: x\r\n'
                              b'Accept-Encoding: gzip;q=0\r\nConnection: close\r\n\r\n')
    expect(steady(answer_parts(got)[2]) == plain, 'gzip refused with q=0: %r' % got[:300])


def test_connection_limit(o, serve):
    """serve holds 4 connections here: a newcomer closes the one that has
    waited longest for a request, so idle sockets never lock a scrape out."""
    held = [socket.create_connection(('127.0.0.1', serve.port), timeout=10) for _ in range(4)]
    held[1].sendall(b'GET /metr')  # a slow sender waits as well
    time.sleep(0.3)
    expect(serve.get()[0] == 200, 'a scrape beside 4 held connections')
    expect(held[0].recv(100) == b'', 'the longest waiter was not closed')
    for s in held[1:]:
        s.setblocking(False)
        try:
            expect(s.recv(100) != b'', 'a later one was closed instead')
        except BlockingIOError:
            pass
        s.close()
    held[0].close()


def cpu_seconds(pid):
    with open('/proc/%d/stat' % pid) as f:
        fields = f.read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')


class Flood:
    """Sockets held open against serve, half idle, half sending a request
    slowly; one that serve closes is opened again at once, for as long as it
    runs."""

    def __init__(self, port, count):
        self.port, self.count = port, count
        self.selector = selectors.DefaultSelector()
        self.reopened = 0
        self.stopped = threading.Event()
        for i in range(count):
            self.open(i)
        self.thread = threading.Thread(target=self.run)
        self.thread.start()

    def open(self, i):
        s = socket.create_connection(('127.0.0.1', self.port), timeout=5)
        if i % 2:
            s.sendall(b'GET /metr')
        s.setblocking(False)
        self.selector.register(s, selectors.EVENT_READ, i)

    def run(self):
        while not self.stopped.is_set():
            for key, _ in self.selector.select(0.1):
                try:
                    data = key.fileobj.recv(4096)
                except OSError:
                    data = b''
                if not data:
                    self.selector.unregister(key.fileobj)
                    key.fileobj.close()
                    self.reopened += 1
                    if not self.stopped.is_set():
                        self.open(key.data)

    def stop(self):
        self.stopped.set()
        self.thread.join()
        for key in list(self.selector.get_map().values()):
            key.fileobj.close()
        self.selector.close()


def test_flood(o, serve):
    """1,000 idle and slow sockets, reopened as soon as serve drops them:
    12 scrapes in a row get their answer, and serve holds no more than its
    limit of descriptors."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, 4096)), hard))
    flood = Flood(serve.port, 1000)
    try:
        for scrape in range(12):
            status = serve.get()[0]
            expect(status == 200, 'scrape %d under the flood: %d' % (scrape, status))
        held = len(os.listdir('/proc/%d/fd' % serve.proc.pid))
        expect(held < 64 + 16, 'serve holds %d descriptors' % held)
        # The flood's own thread notices a dropped socket in its next
        # select: on a busy machine that may come after the last scrape.
        deadline = time.monotonic() + 5
        while flood.reopened < 12 and time.monotonic() < deadline:
            time.sleep(0.05)
        expect(flood.reopened >= 12, 'nothing was dropped for the scrapes')
    finally:
        flood.stop()


def test_endless_pipeline(o, serve):
    """A client that pipelines requests without pause and reads every
    answer: scrapes on other connections are answered while it goes on, and
    serve lives through it (each answer must not wait for the next request)."""
    pump = socket.create_connection(('127.0.0.1', serve.port), timeout=20)
    stop = threading.Event()
    answered = [0]

    def send():
        request = b'HEAD / HTTP/1.1\r\nHost: x\r\n\r\n' * 64
        try:
            while not stop.is_set():
                pump.sendall(request)
        except OSError:
            pass

    def read():
        try:
            while not stop.is_set():
                data = pump.recv(65536)
                if not data:
                    break
                answered[0] += data.count(b'HTTP/1.1 200 ')
        except OSError:
            pass

    threads = [threading.Thread(target=send), threading.Thread(target=read)]
    for thread in threads:
        thread.start()
    try:
        deadline = time.monotonic() + 20
        while answered[0] < 20000 and time.monotonic() < deadline:
            time.sleep(0.05)
        expect(answered[0] >= 20000, 'only %d pipelined answers' % answered[0])
        for scrape in range(5):
            status = serve.get()[0]
            expect(status == 200, 'scrape %d beside the pipeline: %d' % (scrape, status))
        expect(threads[0].is_alive() and threads[1].is_alive(),
               'the pipeline ended before the scrapes were answered')
    finally:
        stop.set()
        try:
            pump.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass  # serve went: told below
        pump.close()
        for thread in threads:
            thread.join()
    expect(serve.proc.poll() is None, 'serve ended: %s' % serve.proc.poll())
    expect(serve.get()[0] == 200, 'no scrape after the pipeline')


def test_out_of_descriptors(o, serve, suffix, start_host):
    """serve may open 32 descriptors here and 48 connections are held: a
    failed accept pauses rather than spins, and the connections leave the
    scrape descriptors of its own, so a host started meanwhile is opened
    and reported up."""
    held = [socket.create_connection(('127.0.0.1', serve.port), timeout=10) for _ in range(48)]
    try:
        start_host()
        up = value(serve.samples(), 'bramlink_up', suffix)
        expect(up == 1, 'out of descriptors, a live host scraped as up %r' % up)
        before = cpu_seconds(serve.proc.pid)
        time.sleep(2)
        spent = cpu_seconds(serve.proc.pid) - before
        expect(spent < 0.3, 'out of descriptors, serve spent %.2f s of CPU in 2 s' % spent)
    finally:
        for s in held:
            s.close()


def thread_bytes_read(pid):
    """{thread id: bytes it has read so far}, as the kernel counts them."""
    found = {}
    for tid in os.listdir('/proc/%d/task' % pid):
        with open('/proc/%d/task/%s/io' % (pid, tid)) as io:
            found[int(tid)] = int(next(line for line in io if line.startswith('rchar:')).split()[1])
    return found


def test_scrapes_read_nothing(o, suffix, start_host):
    """A scrape reads no process's mappings, nor anything else: the mappers
    come from a look at the processes on a thread of its own. serve's main
    thread reads not a byte over 50 scrapes; where this user may look at
    every process, the look has read their mappings meanwhile."""
    start_host()
    serve = Serve(o, ['-i', suffix])
    try:
        visible = every_process_visible()
        samples = wait_until(serve, lambda s: not visible or value(
            s, 'bramlink_mappers', suffix) is not None, 'no mappers counted', MAPPERS_PASS)
        expect(value(samples, 'bramlink_up', suffix) == 1, 'the host is not up')
        before = thread_bytes_read(serve.proc.pid)[serve.proc.pid]
        for _ in range(50):
            expect(serve.get()[0] == 200, 'a scrape failed')
        read = thread_bytes_read(serve.proc.pid)
        expect(read[serve.proc.pid] == before,
               '50 scrapes read %d bytes' % (read[serve.proc.pid] - before))
        if visible:
            looked = sum(n for tid, n in read.items() if tid != serve.proc.pid)
            expect(looked > 0, 'the look at the processes read nothing')
    finally:
        serve.stop()


def test_system_calls(o, suffix, start_host):
    """What a scrape costs the kernel: the system calls of serve's main
    thread over 100 scrapes, each on a connection of its own as Prometheus
    makes them, as strace counts them. The bound holds what a scrape needs
    (accept, read, liveness, write, the client's end, close, the event
    loop's waits) with room for the client's timing, and fails when a timer
    per request, a look at /proc or another read per scrape comes back."""
    expect(shutil.which('strace'), 'no strace here (Debian: strace)')
    start_host()
    handle, trace = tempfile.mkstemp(prefix='kovrel-serve-strace.')
    os.close(handle)
    traced = argparse.Namespace(**vars(o))
    traced.launcher = ['strace', '-f', '-ttt', '-o', trace] + o.launcher
    serve = Serve(traced, ['-i', suffix])
    try:
        for _ in range(20):
            serve.get()  # the first connections' allocations and the census
        started = time.time()
        for _ in range(100):
            expect(serve.get()[0] == 200, 'a scrape failed')
        ended = time.time()
    finally:
        serve.stop()
    with open(trace, encoding='utf-8', errors='replace') as f:
        lines = f.read().splitlines()
    os.unlink(trace)
    main = lines[0].split()[0]  # the thread that ran the program
    calls = 0
    for line in lines:
        fields = line.split(None, 2)
        if (len(fields) == 3 and fields[0] == main and started <= float(fields[1]) <= ended
                and not fields[2].startswith(('<...', '---', '+++'))):
            calls += 1
    expect(calls <= 100 * 15, '%d system calls in 100 scrapes' % calls)


def test_port_in_use(o):
    with socket.socket() as taken:
        taken.bind(('127.0.0.1', 0))
        taken.listen()
        address = '127.0.0.1:%d' % taken.getsockname()[1]
        run = subprocess.run(o.launcher + [o.kovrelctl, 'serve', '--listen', address],
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    expect(run.returncode == 1 and b'cannot listen on ' + address.encode() in run.stderr,
           'port in use: exit %d, %r' % (run.returncode, run.stderr[:300]))


# "secret" under bcrypt, at the lowest cost: the steps check the exchange,
# not bcrypt's pace.
USER = 'prometheus:secret'
HASH = '$2y$04$abcdefghijklmnopqrstuu2r9OfJnfCsdneAXAGHnS4UpFFP8WIrW'


class Certificates:
    """Certificates made for this run by the openssl CLI: the server's, one
    that expired yesterday, and a client's (its own CA)."""

    def __init__(self, work):
        self.work = work
        self.server = self.make('server', ['-x509', '-days', '2'])
        self.client = self.make('client', ['-x509', '-days', '2'])
        self.expired = self.make('expired', [])
        self.run(['openssl', 'x509', '-req', '-in', self.expired[0] + '.csr', '-signkey',
                  self.expired[1], '-days', '-1', '-out', self.expired[0]])

    def make(self, name, kind):
        """(certificate, key) for 127.0.0.1; a request only without -x509."""
        cert, key = (os.path.join(self.work, name + suffix) for suffix in ('.crt', '.key'))
        self.run(['openssl', 'req', '-new', '-newkey', 'ec', '-pkeyopt',
                  'ec_paramgen_curve:prime256v1', '-nodes', '-keyout', key, '-out',
                  cert if kind else cert + '.csr', '-subj', '/CN=127.0.0.1', '-addext',
                  'subjectAltName=IP:127.0.0.1'] + kind)
        return cert, key

    @staticmethod
    def run(command):
        made = subprocess.run(command, capture_output=True)
        if made.returncode != 0:
            raise Failed('%s: %r' % (' '.join(command), made.stderr[-300:]))

    def config(self, name, text):
        path = os.path.join(self.work, name + '.yml')
        with open(path, 'w', encoding='utf-8') as f:
            f.write(text)
        return path

    def tls(self, cert=None, key=None, more=''):
        cert, key = cert or self.server[0], key or self.server[1]
        return 'tls_server_config:\n  cert_file: %s\n  key_file: %s\n%s' % (cert, key, more)

    def users(self, hash_text=HASH):
        return 'basic_auth_users:\n  %s: %s\n' % (USER.split(':')[0], hash_text)

    def context(self, client=False, tls12=False):
        context = ssl.create_default_context(cafile=self.server[0])
        if client:
            context.load_cert_chain(*self.client)
        if tls12:
            context.maximum_version = ssl.TLSVersion.TLSv1_2
        return context


def status_of(serve, **how):
    """The status a request gets, or the error that ended it."""
    try:
        return serve.get(**how)[0]
    except (OSError, http.client.HTTPException) as error:
        return type(error).__name__


def test_tls_and_auth(o, certs, suffix):
    """Over TLS as a user with its password; refused without one, with a
    wrong one, and in plain HTTP."""
    config = certs.config('web', '# TLS and a user\n' + certs.tls() + certs.users())
    serve = Serve(o, ['-i', suffix + 'x', '--web.config.file', config, '--max-connections', '4'],
                  context=certs.context(), user=USER)
    try:
        expect(serve.scheme == 'https', 'serve says %s' % serve.scheme)
        status, headers, body = serve.get()
        expect(status == 200 and b'bramlink_up{suffix="%s"} 0' % (suffix + 'x').encode() in body,
               'with the password: %d %r' % (status, body[:200]))
        url = 'https://127.0.0.1:%d/metrics' % serve.port
        curl = subprocess.run(['curl', '-sS', '-o', '/dev/null', '-w', '%{http_code}',
                               '--cacert', certs.server[0], '-u', USER, url],
                              capture_output=True, text=True)
        expect(curl.stdout == '200', 'curl --cacert: %r %r' % (curl.stdout, curl.stderr))
        for user in ('', 'prometheus:wrong', 'nobody:secret', 'prometheus:secret2'):
            status, headers, body = serve.get(user=user)
            expect(status == 401 and headers.get('WWW-Authenticate', '').startswith(
                'Basic realm='), '%r: %d %r' % (user, status, headers))
        got, closed = raw_request(serve.port, b'GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n')
        expect(got.startswith(b'HTTP/1.0 400 ') and b'HTTPS server' in got and closed,
               'plain HTTP to the TLS port: %r' % got[:200])
        expect(serve.get()[0] == 200, 'a scrape after the refused ones')
        # Clients that never begin the handshake hold no scrape out.
        held = [socket.create_connection(('127.0.0.1', serve.port)) for _ in range(4)]
        time.sleep(0.3)
        expect(status_of(serve) == 200, 'beside 4 silent sockets: %r' % status_of(serve))
        for s in held:
            s.close()
    finally:
        serve.stop()


def test_client_certificates(o, certs, suffix):
    """A client CA and TLS 1.3 at least: a client without its certificate or
    limited to TLS 1.2 is refused."""
    config = certs.config('mtls', certs.tls(more='  client_ca_file: %s\n  min_version: TLS13\n'
                                            % certs.client[0]))
    serve = Serve(o, ['-i', suffix + 'x', '--web.config.file', config],
                  context=certs.context(client=True))
    try:
        expect(status_of(serve) == 200, 'with the client certificate: %r' % status_of(serve))
        serve.context = certs.context()
        expect(status_of(serve) != 200, 'without a client certificate: 200')
        serve.context = certs.context(client=True, tls12=True)
        expect(status_of(serve) != 200, 'TLS 1.2 where 1.3 is the least: 200')
    finally:
        serve.stop()


def test_bad_web_configs(o, certs):
    """A file that cannot be served is refused at the start with exit 1, and
    the message says why without showing a hash."""
    cases = [
        ('no such file', os.path.join(certs.work, 'none.yml'), 'No such file or directory'),
        ('missing certificate', certs.config('a', certs.tls(cert='/nonexistent/x.crt')),
         'cert_file /nonexistent/x.crt (PEM certificates): No such file or directory'),
        ('expired certificate', certs.config('b', certs.tls(*certs.expired)),
         'the certificate has expired'),
        ('the key of another certificate', certs.config('c', certs.tls(key=certs.client[1])),
         "(the certificate's PEM private key): key values mismatch"),
        ('an unknown key', certs.config('d', certs.tls(more='  keyfile: x\n')),
         "line 4: unknown key 'keyfile' in tls_server_config"),
        ('a password in clear', certs.config('e', certs.users('secret')),
         "the password of 'prometheus' is not a bcrypt hash"),
        ('a hash cut short', certs.config('f', certs.users(HASH[:-1])), 'is not a bcrypt hash'),
    ]
    if o.platform == 'win32':
        cases = [('TLS', certs.config('g', certs.tls()), 'this Windows build has no TLS'),
                 ('users', certs.config('h', certs.users()), 'cannot check passwords')]
    for title, path, message in cases:
        shown = 'Z:' + path if o.platform == 'win32' else path
        run = subprocess.run(o.launcher + [o.kovrelctl, 'serve', '--listen', '127.0.0.1:0',
                                           '--web.config.file', shown],
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        err = run.stderr.decode('utf-8', 'replace')
        expect(run.returncode == 1 and err.startswith('kovrelctl: --web.config.file ') and
               message in err and '$2' not in err,
               '%s: exit %d, %r' % (title, run.returncode, err[:300]))


def test_empty_web_config(o, certs, suffix):
    """A file that asks for neither serves plain HTTP, on Windows too."""
    path = certs.config('empty', '# nothing yet\ntls_server_config:\nbasic_auth_users: {}\n')
    serve = Serve(o, ['-i', suffix + 'x', '--web.config.file',
                      'Z:' + path if o.platform == 'win32' else path])
    try:
        expect(serve.scheme == 'http' and serve.get()[0] == 200, 'an empty file')
    finally:
        serve.stop()


def test_prometheus_over_tls(o, certs, suffix, start_host):
    """A real Prometheus scrapes serve over TLS with basic auth."""
    prometheus = shutil.which('prometheus')
    expect(prometheus, 'no prometheus here (Debian: prometheus)')
    start_host()
    config = certs.config('web', certs.tls() + certs.users())
    serve = Serve(o, ['-i', suffix, '--web.config.file', config], context=certs.context(),
                  user=USER)
    scrape = os.path.join(certs.work, 'prometheus.yml')
    with open(scrape, 'w', encoding='utf-8') as f:
        f.write('global:\n  scrape_interval: 1s\n'
                'scrape_configs:\n  - job_name: bramlink\n    scheme: https\n'
                '    tls_config:\n      ca_file: %s\n'
                '    basic_auth:\n      username: prometheus\n      password: secret\n'
                "    static_configs:\n      - targets: ['127.0.0.1:%d']\n"
                % (certs.server[0], serve.port))
    server = None
    try:
        server, port = live_prometheus.run_prometheus(prometheus, certs.work, scrape)
        live_prometheus.wait_for('a scrape over TLS', lambda: live_prometheus.query(
            port, 'bramlink_up{suffix="%s"} and on() up{job="bramlink"} == 1' % suffix), 60)
    except live_prometheus.Failed as error:
        targets = ''
        if server:
            try:
                targets = live_prometheus.api(port, '/api/v1/targets')
            except (OSError, live_prometheus.Failed) as failure:
                targets = failure
        raise Failed('%s: %s' % (error, repr(targets)[:600]))
    finally:
        if server:
            server.kill()
            server.wait()
        serve.stop()


def test_too_few_descriptors(o):
    """Too few descriptors for the event loop and its signals: serve says
    so and ends as when it cannot listen, never on an uncaught exception."""
    for descriptors in (7, 8):
        run = subprocess.run(
            o.launcher + [o.kovrelctl, 'serve', '--listen', '127.0.0.1:0'],
            stdin=subprocess.DEVNULL, capture_output=True, timeout=60,
            preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_NOFILE,
                                                  (descriptors, descriptors)))
        expect(run.returncode == 1 and re.fullmatch(
            rb'kovrelctl: cannot (listen|serve) on 127\.0\.0\.1:0: Too many open files\n',
            run.stderr), '%d descriptors: exit %d, %r' % (descriptors, run.returncode,
                                                        run.stderr[:300]))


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
    """Stalled, killed, stopped and replaced, each as a scrape sees it, while
    a watch and `send -` follow the instance too. Under Wine every follower
    lets go of the section between looks: a killed host's section goes with
    it, and a new host can make its own under the name."""
    posix = o.platform == 'posix'
    up = lambda s: value(s, 'bramlink_up', suffix)
    age = lambda s: value(s, 'bramlink_heartbeat_age_seconds', suffix)
    host = start_host(['--demo'])
    samples = wait_until(serve, lambda s: up(s) == 1, 'the host is not up', 10)
    # Windows tells no mappers.
    visible = posix and every_process_visible()
    host_mappers = (lambda n: n) if visible else (lambda n: None)
    mappers = lambda s: value(s, 'bramlink_mappers', suffix)
    if visible:
        # A new host's object is counted at serve's next look.
        wait_until(serve, lambda s: mappers(s) == 1, 'the new host is not counted', MAPPERS_PASS)
    # A watch maps the block as well: a Kovrel program, no host.
    watch = subprocess.Popen(o.launcher + [o.kovrelctl, 'stat', '-i', suffix, '--watch',
                                           '0.5', '--format', 'json'],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    sender = subprocess.Popen(o.launcher + [o.kovrelctl, 'send', '-i', suffix, '-'],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL)
    try:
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
        os.kill(host.proc.pid, signal.SIGKILL)
        host.proc.wait()
        if posix:
            # Killed: the object stays behind and nobody maps it.
            wait_until(serve, lambda s: up(s) == 1 and mappers(s) == host_mappers(0),
                       'a killed host still counts as a mapper', MAPPERS_PASS)
            host.kill()  # removes the object
        wait_until(serve, lambda s: up(s) == 0, 'a removed object is still up', 10)
        # Replaced: another host under the same name, its own values; the
        # command goes to it.
        host = start_host(['--set', 'ProcessCounter=7', '--reply', 'NEWHOST'])
        samples = wait_until(serve, lambda s: up(s) == 1, 'the new host is not up', 10)
        expect(value(samples, 'bramlink_heartbeats_total', suffix) == 7,
               'the old host\'s values: %r' % value(samples, 'bramlink_heartbeats_total',
                                                     suffix))
        expect(age(samples) < 1.0, 'the old host\'s heartbeat age: %r' % age(samples))
        try:
            out, _ = sender.communicate(b':ping\n', timeout=20)
        except subprocess.TimeoutExpired:
            raise Failed('send - got no reply from the new host')
        expect(out.replace(b'\r', b'') == b'NEWHOST\n',
               'send - after the host was replaced: %r' % out)
        host.stop()
        wait_until(serve, lambda s: up(s) == 0, 'a stopped host is still up', 5)
    finally:
        for process in (watch, sender):
            if process.poll() is None:
                process.kill()
            process.wait()


def with_serve(o, args, test, descriptors=None):
    serve = Serve(o, args, descriptors)
    try:
        test(o, serve)
    finally:
        serve.stop()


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
    work = tempfile.mkdtemp(prefix='kovrel-serve.')
    try:
        certs = Certificates(work)
        serve = Serve(o, ['-i', suffix, '-i', suffix + 'x'])
        steps = [('scrape', lambda: (start_host(), test_scrape(o, serve, suffix),
                                     hosts[-1].stop())),
                 ('pages and bounds', lambda: test_pages_and_bounds(o, serve)),
                 ('host stalled, killed, stopped, replaced',
                  lambda: test_host_life(o, serve, suffix, start_host)),
                 ('port in use', lambda: test_port_in_use(o)),
                 ('close, HEAD, absolute targets, gzip',
                  lambda: with_serve(o, ['-i', suffix + 'x', '--idle-timeout', '60'],
                                     test_connection_handling)),
                 ('connection limit', lambda: with_serve(
                     o, ['-i', suffix + 'x', '--max-connections', '4', '--idle-timeout', '60'],
                     test_connection_limit)),
                 ('web configurations refused at the start',
                  lambda: test_bad_web_configs(o, certs)),
                 ('a web configuration that asks for nothing',
                  lambda: test_empty_web_config(o, certs, suffix))]
        if o.platform == 'posix':
            steps += [('1,000 idle and slow sockets', lambda: with_serve(
                          o, ['-i', suffix + 'x'], test_flood)),
                      ('a client that pipelines without pause', lambda: with_serve(
                          o, ['-i', suffix + 'x'], test_endless_pipeline)),
                      ('the scrapes read no process\'s mappings',
                       lambda: test_scrapes_read_nothing(o, suffix, start_host)),
                      ('system calls per scrape',
                       lambda: test_system_calls(o, suffix, start_host)),
                      ('TLS and basic auth', lambda: test_tls_and_auth(o, certs, suffix)),
                      ('client certificates and TLS 1.3',
                       lambda: test_client_certificates(o, certs, suffix)),
                      ('a real Prometheus over TLS with basic auth',
                       lambda: test_prometheus_over_tls(o, certs, suffix, start_host)),
                      ('out of descriptors', lambda: with_serve(
                          o, ['-i', suffix],
                          lambda o, serve: test_out_of_descriptors(o, serve, suffix, start_host),
                          descriptors=32))]
            # UBSan checks a call's object by writing it to a pipe of its
            # own: in a process that has no descriptor left the check itself
            # fails, so this start runs in the plain build only.
            if not os.environ.get('KOVREL_SANITIZED'):
                steps += [('too few descriptors to start',
                           lambda: test_too_few_descriptors(o))]
        for title, step in steps:
            try:
                step()
                print('ok   serve: %s' % title)
            except (Failed, Failure, OSError, http.client.HTTPException) as error:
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
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
