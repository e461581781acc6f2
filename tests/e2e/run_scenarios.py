#!/usr/bin/env python3
"""Runs the scenario table (scenarios.py) against a kovrel build and the
stand-in host on real shared memory.

    run_scenarios.py --kovrel PATH --host PATH [--launcher CMD]
                     [--platform posix|win32] [--only TEXT] [--jobs N]

The launcher (e.g. /usr/lib/wine/wine64) is put before both programs, so the
same table runs the Windows build under Wine. Every scenario gets an
instance suffix of its own (with this runner's pid in it), so parallel runs
and leftovers of earlier runs never meet.
"""
import argparse
import concurrent.futures
import difflib
import glob
import ntpath
import os
import queue
import re
import shlex
import shutil
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scenarios as table  # noqa: E402

BLOCK_SIZE = 984
SETPRIV = ['setpriv', '--reuid=nobody', '--regid=nogroup', '--clear-groups']
RUN_TAG = 'e2e%dn' % os.getpid()


class Failure(Exception):
    """The scenario could not be carried out as written."""


def substitute(value, ctx):
    if isinstance(value, bytes):
        for key, text in ctx.items():
            value = value.replace(b'{%s}' % key.encode(), text.encode())
        return value
    if isinstance(value, str):
        for key, text in ctx.items():
            value = value.replace('{%s}' % key, text)
    return value


def collect(stream, sink):
    """Reads a pipe to its end in the background (avoids pipe-full stalls)."""
    def run():
        while True:
            chunk = stream.read1(65536) if hasattr(stream, 'read1') else stream.read(65536)
            if not chunk:
                break
            sink.extend(chunk)
    thread = threading.Thread(target=run, daemon=True)
    thread.start()
    return thread


class HostProcess:
    """A running stand-in host and its event lines."""

    def __init__(self, command, env, label):
        self.label = label
        self.log = []
        self.events = queue.Queue()
        self.stderr = bytearray()
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=env)
        threading.Thread(target=self._read_events, daemon=True).start()
        collect(self.proc.stderr, self.stderr)

    def _read_events(self):
        for raw in self.proc.stdout:
            self.events.put(raw.decode('latin-1').rstrip('\r\n'))
        self.events.put(None)

    def expect(self, accept, what, timeout):
        deadline = time.monotonic() + timeout
        while True:
            remaining = deadline - time.monotonic()
            try:
                line = self.events.get(timeout=max(remaining, 0))
            except queue.Empty:
                raise Failure('%s: no "%s" within %g s' % (self.label, what, timeout))
            if line is None:
                raise Failure('%s ended before "%s" (exit code %s)'
                              % (self.label, what, self.proc.wait()))
            self.log.append(line if len(line) < 120 else line[:117] + '...')
            if line.startswith('error'):
                raise Failure('%s answered "%s" while waiting for "%s"' % (self.label, line, what))
            if accept(line):
                return line

    def send(self, line):
        try:
            self.proc.stdin.write(line.encode('latin-1') + b'\n')
            self.proc.stdin.flush()
        except BrokenPipeError:
            raise Failure('%s is gone; could not send "%s"' % (self.label, line))

    def control(self, line, timeout):
        self.send(line)
        self.expect(lambda l: l == 'ok', 'ok', timeout)

    def stop(self, timeout):
        """Stops the host; returns its final block, or None after 'block gone'."""
        self.send('stop')
        line = self.expect(lambda l: l.startswith('block '), 'block', timeout)
        self.proc.wait(timeout)
        text = line[len('block '):]
        if text == 'gone':
            return None
        return bytes.fromhex(text)

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


class Runner:
    def __init__(self, options):
        self.o = options
        self.launcher = shlex.split(options.launcher) if options.launcher else []
        if options.program_name:
            self.program = options.program_name
        elif options.platform == 'win32':
            self.program = ntpath.basename(options.kovrel)
        else:
            # The console names the file it runs from, symlinks resolved.
            self.program = os.path.basename(os.path.realpath(options.kovrel))
        self.locales = None

    # --- what a scenario needs from this machine ---------------------------

    def skip_reason(self, s):
        if self.o.platform not in s.platforms:
            return '%s only' % '/'.join(s.platforms)
        if self.o.platform == 'posix':
            users = [s.run_as] + [h.run_as for h in s.hosts]
            if any(users):
                if os.geteuid() != 0:
                    return 'needs root to run a program as another user'
                if not shutil.which('setpriv'):
                    return 'needs setpriv'
        for need in s.requires:
            if need.startswith('locale:') and not self.has_locale(need[len('locale:'):]):
                return 'locale %s is missing (localedef -i %s -f UTF-8 %s)' % (
                    need[7:], need[7:].split('.')[0], need[7:])
            if need == 'no-default-instance' and self.o.platform == 'posix':
                for name in ('Global\\BRAMLINK_IO', 'BRAMLINK_IO'):
                    if os.path.exists('/dev/shm/' + name):
                        return 'an object without suffix exists: /dev/shm/' + name
        return None

    def has_locale(self, name):
        if self.locales is None:
            try:
                out = subprocess.run(['locale', '-a'], capture_output=True).stdout
                self.locales = {self.norm_locale(l) for l in out.decode('latin-1').split()}
            except OSError:
                self.locales = set()
        return self.norm_locale(name) in self.locales

    @staticmethod
    def norm_locale(name):
        return name.lower().replace('-', '')

    # --- one scenario -------------------------------------------------------

    def run(self, index, s):
        reason = self.skip_reason(s)
        if reason:
            return 'skip', [reason]
        ctx = {'instance': '%s%02d' % (RUN_TAG, index), 'program': self.program}
        env = dict(os.environ)
        env['LC_ALL'] = 'C'  # the caller's locale must not change the report
        env.update({k: substitute(v, ctx) for k, v in s.env.items()})
        hosts, problems = [], []
        try:
            for number, h in enumerate(s.hosts):
                hosts.append(self.start_host(number, h, ctx, env))
            result = self.run_console(s, ctx, env, hosts)
            blocks = [host.stop(self.o.timeout) for host in hosts]
        except (Failure, OSError, subprocess.SubprocessError) as error:
            problems.append(str(error))
            for host in hosts:
                problems.append('  %s events: %s' % (host.label, ' | '.join(host.log[-8:])))
                if host.stderr:
                    problems.append('  %s stderr: %r' % (host.label, bytes(host.stderr[:400])))
            return 'FAIL', problems
        finally:
            for host in hosts:
                host.kill()
        problems += self.compare(s, ctx, result, blocks)
        for host in hosts:
            if host.stderr:
                problems.append('%s stderr: %r' % (host.label, bytes(host.stderr[:400])))
            if problems:
                problems.append('%s events: %s' % (host.label, ' | '.join(host.log[-8:])))
        return ('FAIL' if problems else 'ok'), problems

    def start_host(self, number, h, ctx, env):
        name = ('' if h.local else 'Global\\') + 'BRAMLINK_IO' + substitute(h.suffix, ctx)
        options = h.options + (h.posix if self.o.platform == 'posix' else h.win32)
        command = self.launcher + [self.o.host, '--name', name]
        command += [substitute(option, ctx) for option in options]
        if h.run_as and self.o.platform == 'posix':
            command = self.setpriv(h.run_as) + command
        host = HostProcess(command, env, 'host %d (%s)' % (number, name))
        try:
            host.expect(lambda l: l == 'ready', 'ready', self.o.timeout)
        except Failure as error:
            time.sleep(0.1)  # let its complaint arrive
            host.kill()
            raise Failure('%s; stderr: %r' % (error, bytes(host.stderr[:400])))
        return host

    @staticmethod
    def setpriv(user):
        if user == 'nobody':
            return SETPRIV
        return ['setpriv', '--reuid=' + user, '--regid=' + user, '--clear-groups']

    def run_console(self, s, ctx, env, hosts):
        command = self.launcher + [self.o.kovrel] + [substitute(a, ctx) for a in s.args]
        if s.run_as and self.o.platform == 'posix':
            command = self.setpriv(s.run_as) + command
        closing = (' <&-' if s.stdin_mode == 'closed' else '') + \
                  (' >&-' if s.stdout_mode == 'closed' else '')
        if closing:
            command = ['sh', '-c', 'exec "$@"' + closing, 'sh'] + command
        stdout, reader_gone = subprocess.PIPE, None
        if s.stdout_mode == 'reader-gone':
            read_end, reader_gone = os.pipe()
            os.close(read_end)
            stdout = reader_gone
        elif s.stdout_mode == 'closed':
            stdout = subprocess.DEVNULL
        proc = subprocess.Popen(command, env=env, stdout=stdout, stderr=subprocess.PIPE,
                                stdin=subprocess.PIPE if s.stdin_mode == 'pipe'
                                else subprocess.DEVNULL)
        if reader_gone is not None:
            os.close(reader_gone)
        out, err = bytearray(), bytearray()
        readers = [collect(proc.stderr, err)]
        if proc.stdout:
            readers.append(collect(proc.stdout, out))
        try:
            steps = s.stdin if isinstance(s.stdin, list) else [s.stdin]
            for step in steps:
                self.step(step, proc, hosts, ctx)
            if proc.stdin:
                try:
                    proc.stdin.close()
                except BrokenPipeError:
                    pass
            try:
                code = proc.wait(self.o.timeout)
            except subprocess.TimeoutExpired:
                raise Failure('the console did not end within %g s; output so far: %r'
                              % (self.o.timeout, bytes(out[-300:])))
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        for reader in readers:
            reader.join(self.o.timeout)
        return code, bytes(out), bytes(err)

    def step(self, step, proc, hosts, ctx):
        if isinstance(step, bytes):
            if proc.stdin:
                try:
                    proc.stdin.write(substitute(step, ctx))
                    proc.stdin.flush()
                except BrokenPipeError:
                    pass  # the console has stopped reading; its output tells why
        elif isinstance(step, table.Await):
            event = substitute(step.event, ctx)
            hosts[step.host].expect(lambda l: l == event, event, self.o.timeout)
        elif isinstance(step, table.Control):
            hosts[step.host].control(substitute(step.line, ctx), self.o.timeout)
        elif isinstance(step, table.Pause):
            time.sleep(step.seconds)
        elif isinstance(step, table.Interrupt):
            proc.send_signal(signal.SIGINT)
        else:
            raise Failure('unknown stdin step %r' % (step,))

    # --- verdict ------------------------------------------------------------

    def compare(self, s, ctx, result, blocks):
        code, out, err = result
        problems = []
        expected = substitute(s.stdout, ctx)
        if out != expected:
            problems.append('stdout differs (- expected, + actual, one repr per line):')
            problems += ['  ' + l for l in difflib.unified_diff(
                split_lines(expected), split_lines(out), 'expected', 'actual', lineterm='')]
        if code != s.exit_code:
            seen = 'signal %d' % -code if code < 0 else str(code)
            problems.append('exit code %s, expected %d' % (seen, s.exit_code))
        if s.stderr is None:
            if err:
                problems.append('stderr not empty: %r' % err[:400])
        elif not re.fullmatch(substitute(s.stderr, ctx), err):
            problems.append('stderr %r does not match %r' % (err[:400], s.stderr))
        for number, (h, block) in enumerate(zip(s.hosts, blocks)):
            problems += self.compare_block(number, h, block)
        return problems

    @staticmethod
    def compare_block(number, h, block):
        label = 'host %d' % number
        if h.gone:
            return [] if block is None else ['%s: expected "block gone", got a block' % label]
        checks = dict(h.block)
        if h.command is not None:
            checks[table.COMMAND_OFFSET] = h.command
        if h.reply is not None:
            checks[table.REPLY_OFFSET] = h.reply
        if not checks:
            return []
        if block is None or len(block) != BLOCK_SIZE:
            return ['%s: no 984-byte block at the end (%s)' % (
                label, 'gone' if block is None else '%d bytes' % len(block))]
        problems = []
        for offset, want in sorted(checks.items()):
            got = block[offset:offset + len(want)]
            if got != want:
                first = next(i for i in range(len(want)) if got[i] != want[i])
                problems.append('%s: bytes at %d..%d differ first at offset %d' % (
                    label, offset, offset + len(want) - 1, offset + first))
                problems.append('  expected %r' % want.rstrip(b'\0'))
                problems.append('  actual   %r' % got.rstrip(b'\0'))
        return problems


def split_lines(data):
    return [repr(l) for l in re.split(b'(?<=\n)', data) if l]


def changes_locale(s):
    return any(key == 'LANG' or key.startswith('LC_') for key in s.env)


def clean_leftovers():
    """Removes objects of this run and of runs whose process is gone."""
    for path in glob.glob('/dev/shm/*BRAMLINK_IOe2e*'):
        match = re.search(r'BRAMLINK_IOe2e(\d+)n', path)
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--kovrel', required=True, help='the console program')
    parser.add_argument('--host', required=True, help='the stand-in host (bramlink-sim)')
    parser.add_argument('--launcher', default='', help='put before both programs, e.g. wine64')
    parser.add_argument('--platform', choices=('posix', 'win32'), default='posix')
    parser.add_argument('--only', default='', help='run scenarios whose name holds this text')
    parser.add_argument('--jobs', type=int, default=os.cpu_count() or 4)
    parser.add_argument('--timeout', type=float, default=20.0,
                        help='seconds for each wait (a start, an event, the end)')
    parser.add_argument('--program-name', default='',
                        help='file name the usage line shows (default: from --kovrel)')
    options = parser.parse_args()

    problems = table.check_table()
    if problems:
        print('\n'.join('table: ' + p for p in problems))
        return 2
    runner = Runner(options)
    chosen = [(i, s) for i, s in enumerate(table.SCENARIOS)
              if options.only.lower() in s.name.lower()]
    counts = {'ok': 0, 'FAIL': 0, 'skip': 0}
    started = time.monotonic()
    # Under Wine a process started with another locale rewrites the prefix's
    # locale settings, which every process of the prefix sees: such cases run
    # alone, after the others.
    alone = [c for c in chosen if options.platform == 'win32' and changes_locale(c[1])]
    together = [c for c in chosen if c not in alone]

    def report(batch, results):
        for (index, s), (verdict, notes) in zip(batch, results):
            counts[verdict] += 1
            if verdict == 'skip':
                print('skip %s (%s)' % (s.name, notes[0]))
            else:
                print('%-4s %s' % (verdict, s.name))
                for note in notes:
                    print('     ' + note)
            sys.stdout.flush()

    try:
        with concurrent.futures.ThreadPoolExecutor(max(options.jobs, 1)) as pool:
            report(together, pool.map(lambda item: runner.run(*item), together))
        report(alone, (runner.run(*item) for item in alone))
    finally:
        if os.path.isdir('/dev/shm'):
            clean_leftovers()
    summary = '%d passed, %d failed' % (counts['ok'], counts['FAIL'])
    if counts['skip']:
        summary += ', %d skipped' % counts['skip']
    print('%s (%.1f s)' % (summary, time.monotonic() - started))
    return 1 if counts['FAIL'] or not chosen else 0


if __name__ == '__main__':
    sys.exit(main())
