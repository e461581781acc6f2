#!/usr/bin/env python3
"""The soak: the console against a stand-in host that rewrites every
statistics field without pause (bramlink-sim --churn).

    run_soak.py --kovrel PATH --host PATH [--seed N] [--stats N] [--plains N]
                [--waits N] [--only PHASE]

Phases, each with a console and a host of their own:

  churn      thousands of STAT, relayed and blank lines piped in at once, then
             QUIT: every report framed exactly (25 lines, labels in order,
             well-formed values), one reply line for every relayed line.
  host-exit  the host is killed while the console waits on a ":" line: the
             console keeps waiting without spinning, SIGINT ends the wait,
             STAT still reads the mapping, QUIT ends with 0.
  shrink     the object is cut to 0 bytes under the console, while reports
             stream and before more come: reports and relays then answer
             with their failure lines, and nothing crashes.
  unlink     the object's name is removed under the console: the mapping
             stays valid and STAT goes on reporting.

In every phase the console exits with 0, its standard error stays empty (so
any sanitizer report fails the soak), and its output never holds the churn's
marker byte 0x7F, which fills the block's unused ranges, the object behind
the block and every relayed line: a console that showed it printed bytes from
outside the fields it shows. Lines are told apart by CR LF alone, which the
churn never writes into a field.
"""
import argparse
import os
import random
import re
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                '..', '..', 'tools', 'bramlink_sim'))
from sim_host import (Failure, SimHost, collect, event_text, remove_leftovers,  # noqa: E402
                      run_tag)

MARKER = 0x7F
RUN_TAG = run_tag('soak')
# Guards against a hang, not measurements: a healthy phase takes seconds.
EVENT_TIMEOUT = 30
EXIT_TIMEOUT = 180


# --- the console ---------------------------------------------------------------

class Console:
    def __init__(self, path, suffix):
        self.out = bytearray()
        self.err = bytearray()
        env = dict(os.environ, LC_ALL='C')  # the full stop in the rates
        self.proc = subprocess.Popen([path, suffix], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        self.readers = [collect(self.proc.stdout, self.out), collect(self.proc.stderr, self.err)]

    def send(self, data):
        try:
            self.proc.stdin.write(data)
            self.proc.stdin.flush()
        except BrokenPipeError:
            pass  # the console ended early; finish() tells how

    def send_later(self, data):
        """Writes in the background: the console may not read all at once."""
        thread = threading.Thread(target=self.send, args=(data,), daemon=True)
        thread.start()
        return thread

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def finish(self):
        """Closes the input and waits; the exit code and standard error are checked."""
        try:
            self.proc.stdin.close()
        except BrokenPipeError:
            pass
        try:
            code = self.proc.wait(EXIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise Failure('console: still running after %d s' % EXIT_TIMEOUT)
        for reader in self.readers:
            reader.join()
        if self.err:
            raise Failure('console: standard error is not empty:\n%s'
                          % bytes(self.err).decode('latin-1'))
        if code != 0:
            raise Failure('console: exit code %d' % code)

    def cpu_ticks(self):
        with open('/proc/%d/stat' % self.proc.pid, 'rb') as f:
            # The name in parentheses may hold blanks; utime and stime are
            # fields 14 and 15, the 12th and 13th after it.
            fields = f.read().rsplit(b')', 1)[1].split()
        return int(fields[11]) + int(fields[12])


# --- the input ----------------------------------------------------------------

class Item:
    """One input line and what the console answers it with."""

    def __init__(self, kind, line, ending=b'\n'):
        self.kind = kind  # stat, plain, wait, blank, quit, cancelled
        self.line = line
        self.ending = ending

    def data(self):
        return self.line + self.ending


class Lines:
    def __init__(self, seed):
        self.random = random.Random(seed)
        self.count = 0

    def ending(self):
        return b'\r\n' if self.random.random() < 0.2 else b'\n'

    def text(self, head, size):
        """`head` and random bytes up to `size`: anything but NUL, CR and LF,
        so the marker too."""
        body = bytes(self.random.choice(TEXT_BYTES) for _ in range(max(size - len(head), 0)))
        return head + body

    def stat(self):
        word = ''.join(c if self.random.random() < 0.5 else c.lower() for c in 'STAT')
        return Item('stat', word.encode(), self.ending())

    def relayed(self, wait):
        self.count += 1
        head = (b':w%d\x7f' if wait else b'p%d\x7f') % self.count
        return Item('wait' if wait else 'plain',
                    self.text(head, self.random.randint(len(head), 99)), self.ending())

    def blank(self):
        return Item('blank', bytes(self.random.choice(b' \t\x01\x1f\x00')
                                   for _ in range(self.random.randint(0, 5))))

    def mark(self):
        """A plain line to wait for at the host: the console has done every
        line before it once the host reports it."""
        self.count += 1
        return Item('plain', b'mark%d\x7f' % self.count)

    def mix(self, stats, plains, waits):
        kinds = ['stat'] * stats + ['plain'] * plains + ['wait'] * waits
        kinds += ['blank'] * (len(kinds) // 20)
        self.random.shuffle(kinds)
        return [self.stat() if k == 'stat' else self.blank() if k == 'blank'
                else self.relayed(k == 'wait') for k in kinds]


TEXT_BYTES = bytes(b for b in range(1, 256) if b not in (0x0A, 0x0D))


def joined(items):
    return b''.join(item.data() for item in items)


# --- the output ---------------------------------------------------------------

U32 = 4294967295
NUM = rb'(0|[1-9][0-9]*)'
SIGNED = rb'(-?(?:0|[1-9][0-9]*))'
RATE = rb'(0|[1-9][0-9]*)(?:\.([0-9]{0,2}[1-9]))?'
TEXT = rb'([^\x00\r\n\x7f]*)'


def unsigned(limit):
    return lambda m, i=1: int(m.group(i)) <= limit


def rate_ok(m):
    whole = int(m.group(1))
    part = int((m.group(2) or b'0').ljust(3, b'0'))
    return whole * 1000 + part <= U32


def signed_ok(m):
    value = int(m.group(3))
    return m.group(3) != b'-0' and -32768 <= value <= 32767


def mode_ok(m):
    value = int(m.group(1))
    name = {1: b'GPRS', 2: b'UMTS'}.get(value, b'unknown')
    return value <= 255 and m.group(2) == name


def text_ok(width):
    return lambda m: len(m.group(1)) <= width


# The 25 lines of a report: a pattern of the whole line and a check of its
# values; None for the empty lines.
REPORT = [
    (rb'Laenge der Struktur: ' + NUM, unsigned(U32)),
    (rb'Strukturversion    : ' + NUM, unsigned(65535)),
    (rb'Programmversion    : ' + NUM + rb'\.' + NUM,
     lambda m: int(m.group(1)) <= 255 and int(m.group(2)) <= 255),
    (rb'Prozesszaehler     : ' + NUM, unsigned(U32)),
    None,
    (rb'Summiertes Datenvolumen: ' + NUM + rb' kBytes', unsigned(U32)),
    (rb'Summierte Onlinezeit   : ' + NUM + rb' Minuten', unsigned(U32)),
    None,
    (rb'Aktuelle Onlinezeit        : ' + NUM + rb' Sekunden', unsigned(U32)),
    (rb'Aktuelle/Letzte Offlinezeit: ' + NUM + rb' Sekunden', unsigned(U32)),
    None,
    (rb'Upspeed  : ' + RATE + rb' kBytes/s', rate_ok),
    (rb'Downspeed: ' + RATE + rb' kBytes/s', rate_ok),
    None,
    (rb'Betriebsart  : ' + NUM + rb' \((GPRS|UMTS|unknown)\)', mode_ok),
    (rb'Signalstaerke: ' + NUM + rb' = ' + NUM + rb'% = ' + SIGNED + rb' DBM',
     lambda m: int(m.group(1)) <= 255 and int(m.group(2)) <= 255 and signed_ok(m)),
    None,
    (rb'Netzname: ' + TEXT, text_ok(32)),
    (rb'PLMN    : ' + TEXT, text_ok(7)),
    (rb'LAC     : ' + TEXT, text_ok(5)),
    (rb'Cell-ID : ' + TEXT, text_ok(5)),
    None,
    (rb'Meldung      : ' + TEXT, text_ok(65)),
    (rb'Mini-Meldung : ' + TEXT, text_ok(49)),
    (rb'Fehlermeldung: ' + TEXT, text_ok(33)),
]
REPORT = [None if r is None else (re.compile(r[0] + rb'\Z', re.S), r[1]) for r in REPORT]

ERROR = b'An error has occurred.'
READ_FAILURE = [ERROR, b'Probably you do not have READ access.']
WRITE_FAILURE = [ERROR, b'Probably you do not have WRITE access.']
CANCELLED = b'The wait for the reply has been cancelled.'


class Seen:
    """What the reports and replies showed, so a run proves it met the cases."""

    def __init__(self):
        self.values = set()
        self.reply_sizes = set()
        self.full_texts = 0
        self.reports = 0
        self.failures = 0
        self.cut = 0  # reports that failed after some of their lines


# The churn's extremes: each must reach the console's report at least once.
EXTREMES = (b'4294967295', b'-32768', b'32767', b'(GPRS)', b'(UMTS)', b'(unknown)')


def note_values(line, seen):
    for value in EXTREMES:
        if value in line:
            seen.values.add(value)
    if line.startswith(b'Netzname: ') and len(line) == len(b'Netzname: ') + 32:
        seen.full_texts += 1


class Reader:
    """Walks the console's lines along the input."""

    def __init__(self, output, suffix):
        self.output = bytes(output)
        if MARKER in self.output:
            at = self.output.index(MARKER)
            raise Failure('the output holds the marker byte 0x7F at %d: %r'
                          % (at, self.output[max(at - 80, 0):at + 20]))
        if not self.output.endswith(b'\r\n'):
            raise Failure('the output does not end with CR LF: %r' % self.output[-80:])
        self.lines = self.output[:-2].split(b'\r\n')
        for n, line in enumerate(self.lines):
            if b'\r' in line or b'\n' in line:
                raise Failure('line %d holds a lone CR or LF: %r' % (n + 1, line))
        self.at = 0
        self.seen = Seen()
        self.startup(suffix)

    def where(self):
        first = max(self.at - 30, 0)
        return '\n'.join('%6d%s %r' % (n + 1, ' >' if n == self.at else '  ', self.lines[n])
                         for n in range(first, min(self.at + 5, len(self.lines))))

    def fail(self, what):
        raise Failure('%s at output line %d:\n%s' % (what, self.at + 1, self.where()))

    def take(self):
        if self.at >= len(self.lines):
            self.fail('the output ends early')
        self.at += 1
        return self.lines[self.at - 1]

    def expect(self, wanted, what):
        if self.take() != wanted:
            self.at -= 1
            self.fail('%s: expected %r' % (what, wanted))

    def startup(self, suffix):
        try:
            self.at = self.lines.index(b'Instance   : ' + suffix.encode())
        except ValueError:
            self.fail('no instance line')
        self.at += 1
        for line in (b'Access Mode: ALL', b'', b'Commands available:',
                     b'  QUIT - close application', b'  STAT - print connection statistics', b''):
            self.expect(line, 'the start-up report')

    def report(self, may_fail):
        """25 lines; with `may_fail`, a failure may end them. True after a failure."""
        for index, row in enumerate(REPORT):
            line = self.take()
            if may_fail and line == ERROR:
                self.at -= 1
                for wanted in READ_FAILURE:
                    self.expect(wanted, 'the report\'s failure lines')
                self.seen.failures += 1
                self.seen.cut += index > 0
                return True
            if row is None:
                if line != b'':
                    self.at -= 1
                    self.fail('report line %d should be empty' % (index + 1))
                continue
            match = row[0].match(line)
            if not match or not row[1](match):
                self.at -= 1
                self.fail('report line %d is malformed' % (index + 1))
            note_values(line, self.seen)
        self.seen.reports += 1
        return False

    def reply(self, wait, may_fail, empty):
        line = self.take()
        if may_fail and line == ERROR:
            self.at -= 1
            for wanted in WRITE_FAILURE:
                self.expect(wanted, 'the relay\'s failure lines')
            self.seen.failures += 1
            return True
        if len(line) > 600 or b'\x00' in line or (wait and not line) or (empty and line):
            self.at -= 1
            self.fail('a bad reply line (%d bytes)' % len(line))
        if wait:
            self.seen.reply_sizes.add(len(line))
        return False

    def walk(self, items, state='alive'):
        """Checks the answers to `items`. `state`: alive (everything works),
        racing (a failure may start and then stays), gone (every report and
        relay fails), frozen (nobody writes the block: relays print nothing).
        Returns the state after the items and the reports' lines."""
        reports = []
        for item in items:
            self.expect(b'> ', 'the prompt and the empty line after %r' % item.line)
            if item.kind == 'blank':
                continue
            if state == 'gone':
                failure = READ_FAILURE if item.kind == 'stat' else WRITE_FAILURE
                if item.kind in ('stat', 'plain', 'wait'):
                    for wanted in failure:
                        self.expect(wanted, 'a failure after the shrink')
            elif item.kind == 'stat':
                start = self.at
                if self.report(state == 'racing'):
                    state = 'gone'
                reports.append(self.lines[start:self.at])
            elif item.kind in ('plain', 'wait'):
                if self.reply(item.kind == 'wait', state == 'racing', state == 'frozen'):
                    state = 'gone'
            elif item.kind == 'cancelled':
                self.expect(CANCELLED, 'the cancelled wait')
            self.expect(b'', 'the empty line after %r' % item.line)
        return state, reports

    def end(self):
        if self.at != len(self.lines):
            self.fail('more output after QUIT')


QUIT = Item('quit', b'QUIT')


# --- the phases ---------------------------------------------------------------

class Soak:
    def __init__(self, options):
        self.o = options

    def pair(self, phase):
        suffix = '%s%s' % (RUN_TAG, phase.replace('-', ''))
        host = SimHost(self.o.host, 'Global\\BRAMLINK_IO' + suffix,
                       ['--churn', '--churn-seed', str(self.o.seed), '--size', '4096'],
                       timeout=EVENT_TIMEOUT, label='host')
        try:
            console = Console(self.o.kovrel, suffix)
        except Exception:
            host.kill()
            raise
        self.running = [host, console]
        return host, console, suffix

    @staticmethod
    def stop(host):
        host.stop()
        if host.stderr:
            raise Failure('host: standard error is not empty: %r' % bytes(host.stderr))

    def end(self):
        """Ends whatever a phase left running, also after a failure."""
        for program in getattr(self, 'running', []):
            program.kill()
        self.running = []

    def sync(self, host, console, lines):
        mark = lines.mark()
        console.send(mark.data())
        host.expect('command ' + event_text(mark.line))
        return mark

    def churn(self):
        lines = Lines(self.o.seed)
        items = lines.mix(self.o.stats, self.o.plains, self.o.waits) + [QUIT]
        host, console, suffix = self.pair('churn')
        try:
            console.send_later(joined(items))
            console.finish()
            self.stop(host)
        finally:
            self.end()
        reader = Reader(console.out, suffix)
        reader.walk(items)
        reader.end()
        seen = reader.seen
        missing = [v.decode() for v in EXTREMES if v not in seen.values]
        if missing or not seen.full_texts or 600 not in seen.reply_sizes:
            raise Failure('the churn never reached the console with %s%s%s'
                          % (', '.join(missing), '' if seen.full_texts else ' a full NetworkName',
                             '' if 600 in seen.reply_sizes else ' a 600-byte reply'))
        return '%d reports, %d relayed lines (%d waiting, replies of %d sizes), %d bytes' % (
            seen.reports, self.o.plains + self.o.waits, self.o.waits, len(seen.reply_sizes),
            len(reader.output))

    def host_exit(self):
        lines = Lines(self.o.seed + 1)
        before = lines.mix(self.o.stats // 20, self.o.plains // 20, 3)
        waiting = Item('cancelled', b':wait for ever\x7f')
        after = [lines.stat(), lines.stat(), QUIT]
        host, console, suffix = self.pair('host-exit')
        try:
            console.send_later(joined(before)).join()
            mark = self.sync(host, console, lines)
            host.control('no-reply')
            console.send(waiting.data())
            host.expect('command ' + event_text(waiting.line))
            host.kill()
            # A wait that polls costs next to nothing; one that spins takes
            # the whole interval. Half of it tells the two apart on any load.
            ticks = os.sysconf('SC_CLK_TCK')
            cpu0, wall0 = console.cpu_ticks(), time.monotonic()
            time.sleep(2)
            cpu = (console.cpu_ticks() - cpu0) / ticks
            wall = time.monotonic() - wall0
            if console.proc.poll() is not None:
                raise Failure('console: ended (code %s) while waiting for the reply'
                              % console.proc.returncode)
            if cpu > wall / 2:
                raise Failure('console: %.2f s of CPU time in %.2f s of waiting' % (cpu, wall))
            console.proc.send_signal(signal.SIGINT)
            console.send(joined(after))
            console.finish()
        finally:
            self.end()
        reader = Reader(console.out, suffix)
        reader.walk(before + [mark, waiting])
        _, reports = reader.walk(after)
        reader.end()
        if reports[0] != reports[1]:
            raise Failure('the block moved after its host was killed:\n%r\n%r' % tuple(reports))
        return 'waited %.2f s with %.2f s of CPU time; SIGINT ended the wait' % (wall, cpu)

    def race(self, phase, seed, racing_stats, make_after, control):
        """Streams STAT lines while `control` acts on the host; returns a
        reader over the console's output and the lines sent before, during
        and after."""
        lines = Lines(self.o.seed + seed)
        before = lines.mix(self.o.stats // 10, self.o.plains // 10, 3)
        racing = [lines.stat() for _ in range(racing_stats)]
        after = make_after(lines)
        host, console, suffix = self.pair(phase)
        try:
            console.send_later(joined(before)).join()
            mark = self.sync(host, console, lines)
            sender = console.send_later(joined(racing))
            host.control(control)
            sender.join()
            console.send_later(joined(after))
            console.finish()
            self.stop(host)
        finally:
            self.end()
        return Reader(console.out, suffix), before + [mark], racing, after

    def shrink(self):
        # Reports stream while the object shrinks under them.
        reader, before, racing, after = self.race(
            'shrink', 2, self.o.stats // 5,
            lambda lines: lines.mix(20, 10, 5) + [QUIT], 'shrink 0')
        reader.walk(before)
        whole = reader.seen.reports
        reader.walk(racing, 'racing')
        whole = reader.seen.reports - whole
        reader.walk(after, 'gone')
        reader.end()
        return '%d of %d reports streaming at the shrink came whole, %s' % (
            whole, len(racing), 'one was cut short' if reader.seen.cut else 'none cut short')

    def unlink(self):
        reader, before, racing, after = self.race(
            'unlink', 3, self.o.stats // 10,
            lambda lines: [lines.stat(), lines.relayed(False), lines.stat(), QUIT],
            'unlink')
        reader.walk(before + racing)
        _, reports = reader.walk(after, 'frozen')
        reader.end()
        if reports[0] != reports[1]:
            raise Failure('the block moved after its host stopped writing:\n%r\n%r'
                          % tuple(reports))
        return 'reports went on after the unlink'


PHASES = [('churn', Soak.churn), ('host-exit', Soak.host_exit),
          ('shrink', Soak.shrink), ('unlink', Soak.unlink)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--kovrel', required=True)
    parser.add_argument('--host', required=True)
    parser.add_argument('--seed', type=int, default=1)
    parser.add_argument('--stats', type=int, default=3000)
    parser.add_argument('--plains', type=int, default=2000)
    parser.add_argument('--waits', type=int, default=120,
                        help='":" lines; each costs about one poll interval (100 ms)')
    parser.add_argument('--only', choices=[name for name, _ in PHASES])
    options = parser.parse_args()
    soak = Soak(options)
    failed = 0
    for name, phase in PHASES:
        if options.only and name != options.only:
            continue
        start = time.monotonic()
        try:
            summary = phase(soak)
            print('ok    %-9s %5.1f s  %s' % (name, time.monotonic() - start, summary))
        except Failure as failure:
            failed += 1
            print('FAIL  %-9s %5.1f s  (seed %d)\n%s'
                  % (name, time.monotonic() - start, options.seed, failure))
        sys.stdout.flush()
    remove_leftovers('soak')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
