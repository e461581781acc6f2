"""What both benchmark runners share: timing a process, sampling the CPU of a
running one, reading its output with the time each chunk came, and the table
of figures and goals they print."""
import os
import threading
import time


def spawn_timed(argv, executable, input_path='/dev/null'):
    """Runs one process with its input from a file and its output into a pipe;
    returns (wall seconds, CPU seconds, output bytes, minor page faults). The
    clock runs from just before the spawn to the reaping of the child."""
    read_end, write_end = os.pipe()
    actions = [(os.POSIX_SPAWN_OPEN, 0, input_path, os.O_RDONLY, 0),
               (os.POSIX_SPAWN_DUP2, write_end, 1),
               (os.POSIX_SPAWN_CLOSE, write_end),
               (os.POSIX_SPAWN_CLOSE, read_end)]
    start = time.perf_counter()
    pid = os.posix_spawn(executable, argv, os.environ, file_actions=actions)
    os.close(write_end)
    # Drained before the reaping: an output larger than the pipe would
    # otherwise stall the child.
    chunks = []
    while True:
        chunk = os.read(read_end, 1 << 20)
        if not chunk:
            break
        chunks.append(chunk)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    os.close(read_end)
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError('%s exited with %d' % (argv[0], os.waitstatus_to_exitcode(status)))
    return wall, usage.ru_utime + usage.ru_stime, b''.join(chunks), usage.ru_minflt


def strace_counts(path):
    counts = {}
    with open(path) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 5 and fields[-1] in ('read', 'write', 'total'):
                counts[fields[-1]] = int(fields[3])  # % time, seconds, usecs/call, calls
    return counts


def ms(seconds):
    return '%.2f ms' % (seconds * 1000)


def ratio(a, b):
    return '%.2fx' % (a / b) if b else 'n/a'


def verdict(ok):
    return 'met' if ok else 'NOT met'


class Table:
    def __init__(self):
        self.rows = []
        self.goals = []

    def section(self, title):
        self.rows.append(('**' + title + '**', '', ''))

    def add(self, what, value, note=''):
        self.rows.append((what, value, note))
        print('  %-58s %-22s %s' % (what, value, note), flush=True)

    def goal(self, text, ok, why):
        self.goals.append('- %s: **%s** (%s)' % (text, verdict(ok), why))

    def render(self):
        out = ['| figure | value | note |', '|---|---|---|']
        out += ['| %s | %s | %s |' % row for row in self.rows]
        return '\n'.join(out + ['', 'Goals:'] + self.goals)


class TimedReader:
    """A program's standard output (a pty, so that the console flushes per
    line as on a console, or a pipe); every chunk is kept with the time it was
    read."""

    def __init__(self, master):
        self.master = master
        self.data = b''
        self.times = []  # (end offset, time)
        self.cond = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                chunk = b''
            now = time.perf_counter()
            with self.cond:
                if not chunk:
                    self.times.append((len(self.data), None))
                    self.cond.notify_all()
                    return
                self.data += chunk
                self.times.append((len(self.data), now))
                self.cond.notify_all()

    def wait_for(self, needle, start, timeout):
        """Time at which the bytes up to the end of `needle` (found at or
        after `start`) had arrived, and the offset after it."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                at = self.data.find(needle, start)
                if at >= 0:
                    end = at + len(needle)
                    for offset, when in self.times:
                        if offset >= end:
                            return when, end
                if self.times and self.times[-1][1] is None:
                    raise RuntimeError('the program ended before printing %r' % needle)
                rest = deadline - time.monotonic()
                if rest <= 0:
                    raise RuntimeError('the program did not print %r' % needle)
                self.cond.wait(rest)


def cpu_sample(pid):
    with open('/proc/%d/schedstat' % pid) as f:
        on_cpu_ns = int(f.read().split()[0])
    with open('/proc/%d/stat' % pid) as f:
        fields = f.read().rsplit(')', 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])  # utime + stime
    switches = 0
    with open('/proc/%d/status' % pid) as f:
        for line in f:
            if line.startswith('voluntary_ctxt_switches'):
                switches = int(line.split()[1])
    return on_cpu_ns / 1e9, ticks / os.sysconf('SC_CLK_TCK'), switches
