"""Drives a running bramlink-sim from Python: starts it and waits for
"ready", sends control lines, reads its event lines, stops it (returning the
final block), and removes the objects that killed hosts leave behind.

The end-to-end runner, the soak and the benchmarks all use this one driver:

    host = SimHost(path, 'Global\\BRAMLINK_IO' + suffix, ['--empty'])
    host.control('set ProcessCounter=2')
    host.expect('command mark')
    block = host.stop()          # 984 bytes, or None after "block gone"

As a context manager it kills a host that still runs at the end.
"""
import glob
import os
import queue
import re
import subprocess
import threading
import time

BLOCK_SIZE = 984
POSIX_OBJECTS = '/dev/shm'


class Failure(Exception):
    """The host did not do what its driver asked for."""


def collect(stream, sink):
    """Reads a pipe to its end in the background, so a full pipe never stalls
    the program writing it; returns the reading thread."""
    def run():
        while True:
            chunk = stream.read1(65536) if hasattr(stream, 'read1') else stream.read(65536)
            if not chunk:
                return
            sink.extend(chunk)
    thread = threading.Thread(target=run, daemon=True)
    thread.start()
    return thread


def run_tag(kind):
    """The start of every instance suffix of this run: the pid in it tells
    leftovers of live runs from those of ended ones."""
    return '%s%dn' % (kind, os.getpid())


def remove_leftovers(kind):
    """Removes POSIX objects of this run and of ended runs of this `kind`
    (a killed host leaves its object behind)."""
    pattern = re.compile(r'BRAMLINK_IO%s(\d+)n' % re.escape(kind))
    for path in glob.glob('%s/*BRAMLINK_IO%s*' % (POSIX_OBJECTS, kind)):
        match = pattern.search(path)
        if not match:
            continue
        pid = int(match.group(1))
        alive = pid != os.getpid()
        if alive:
            try:
                os.kill(pid, 0)
            except ProcessLookupError:
                alive = False
            except PermissionError:
                pass
        if not alive:
            try:
                os.unlink(path)
            except OSError:
                pass


class SimHost:
    """One bramlink-sim process on pipes. `prefix` goes before the program
    (a launcher such as Wine, or setpriv); `timeout` bounds each wait."""

    def __init__(self, program, name, options=(), prefix=(), env=None, timeout=20.0,
                 label=None):
        self.name = name
        self.label = label or 'host (%s)' % name
        self.timeout = timeout
        self.log = []          # the event lines taken so far
        self.stderr = bytearray()
        self._events = queue.Queue()  # (time read, line); None at the end
        self.proc = subprocess.Popen(list(prefix) + [program, '--name', name] + list(options),
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=env)
        threading.Thread(target=self._read_events, daemon=True).start()
        self._stderr_reader = collect(self.proc.stderr, self.stderr)
        try:
            self.expect('ready')
        except Failure as error:
            time.sleep(0.1)  # let its complaint arrive
            self.kill()
            raise Failure('%s; stderr: %r' % (error, bytes(self.stderr[:400])))

    def _read_events(self):
        for raw in self.proc.stdout:
            self._events.put((time.perf_counter(), raw.decode('latin-1').rstrip('\r\n')))
        self._events.put(None)

    def expect_timed(self, wanted, timeout=None):
        """Skips events up to the first that is `wanted` (the whole line, or
        a test of it); returns (time.perf_counter() when it was read, line).
        An "error" line fails: no control line should have been refused."""
        timeout = self.timeout if timeout is None else timeout
        accept = wanted if callable(wanted) else lambda line: line == wanted
        what = getattr(wanted, 'what', wanted)
        deadline = time.monotonic() + timeout
        while True:
            try:
                event = self._events.get(timeout=max(deadline - time.monotonic(), 0))
            except queue.Empty:
                raise Failure('%s: no "%s" within %g s' % (self.label, what, timeout))
            if event is None:
                self._events.put(None)  # later waits end at once too
                raise Failure('%s ended before "%s" (exit code %s)'
                              % (self.label, what, self.proc.wait()))
            when, line = event
            self.log.append(line if len(line) < 120 else line[:117] + '...')
            if line.startswith('error'):
                raise Failure('%s answered "%s" while waiting for "%s"' % (self.label, line, what))
            if accept(line):
                return when, line

    def expect(self, wanted, timeout=None):
        """As expect_timed, the line alone."""
        return self.expect_timed(wanted, timeout)[1]

    def drain(self):
        """Drops the events read so far."""
        while True:
            try:
                event = self._events.get_nowait()
            except queue.Empty:
                return
            if event is None:
                self._events.put(None)
                return

    def send(self, line):
        try:
            self.proc.stdin.write(line.encode('latin-1') + b'\n')
            self.proc.stdin.flush()
        except BrokenPipeError:
            raise Failure('%s is gone; could not send "%s"' % (self.label, line))

    def control(self, line, timeout=None):
        """Sends a control line and waits for its "ok"."""
        self.send(line)
        self.expect('ok', timeout)

    def stop(self, timeout=None):
        """Stops the host; returns its final block, or None after "block
        gone". The host must exit with 0."""
        timeout = self.timeout if timeout is None else timeout
        self.send('stop')
        line = self.expect(starting('block '), timeout)
        try:
            code = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure('%s did not exit within %g s after "stop"' % (self.label, timeout))
        self._stderr_reader.join(timeout)
        if code != 0:
            raise Failure('%s: exit code %d after "stop"' % (self.label, code))
        text = line[len('block '):]
        return None if text == 'gone' else bytes.fromhex(text)

    def kill(self):
        """Ends a host that still runs, and removes the object it leaves
        (also when it was killed by other means)."""
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        try:
            os.unlink(os.path.join(POSIX_OBJECTS, self.name))
        except OSError:
            pass

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.kill()

    def recent_events(self, count=8):
        return ' | '.join(self.log[-count:])


def event_text(data):
    """Bytes as the host's event lines write them: printable ASCII as it is,
    the backslash and every other byte as \\xHH."""
    return ''.join(chr(b) if 0x20 <= b <= 0x7E and b != 0x5C else '\\x%02x' % b for b in data)


def starting(prefix):
    """An `expect` test: the line starts with `prefix`."""
    def accept(line):
        return line.startswith(prefix)
    accept.what = prefix + '...'
    return accept
