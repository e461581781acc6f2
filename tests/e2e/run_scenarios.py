#!/usr/bin/env python3
"""Runs the scenario table (the package scenarios/) against a kovrel build
and the stand-in host on real shared memory.

    run_scenarios.py --kovrel PATH --host PATH [--kovrelctl PATH] [--launcher CMD]
                     [--platform posix|win32] [--launch-helper PATH]
                     [--only TEXT] [--jobs N]

The launcher (e.g. "scripts/wine-run.sh --prefix DIR") is put before both
programs, so the same table runs the Windows build under Wine. Every
scenario gets an instance suffix of its own (with this runner's pid in it),
so parallel runs and leftovers of earlier runs never meet.

Under Wine, scenarios with an exact command line or a Windows kind of
standard input go through the launch helper (e2e_launch.exe), and those
that type on a console run in a tmux session of their own.
"""
import argparse
import concurrent.futures
import difflib
import ntpath
import os
import re
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, '..', '..', 'tools', 'bramlink_sim'),
                os.path.join(HERE, '..', 'support')]
import scenarios as table  # noqa: E402
from sim_host import BLOCK_SIZE, Failure, SimHost, collect, remove_leftovers, run_tag  # noqa: E402
from terminal_pane import Pane, wait_for  # noqa: E402

SETPRIV = ['setpriv', '--reuid=nobody', '--regid=nogroup', '--clear-groups']
RUN_TAG = run_tag('e2e')
OUTPUT_BUFFER = 128  # the console's output buffer: a file gets whole ones
# Standard input kinds that only the launch helper can give (win32).
HELPER_STDIN = {'windows-pipe': 'pipe', 'none': 'none'}

# Scenarios run in threads, and a child forked for one of them holds a copy
# of every descriptor of this process until it has closed them on its way to
# exec. A scenario that closes the reading end of a program's output (the
# reader is gone) would then still have a reader for a while, and under load
# the program's writes would go through. So every spawn (fork to exec)
# happens under this lock, and so does every such close: once it is done,
# no other child holds the descriptor.
SPAWN_LOCK = threading.Lock()


class LockedPopen(subprocess.Popen):
    def _execute_child(self, *args, **kwargs):
        with SPAWN_LOCK:
            super()._execute_child(*args, **kwargs)


subprocess.Popen = LockedPopen  # subprocess.run and sim_host use it too


def substitute(value, ctx):
    if isinstance(value, bytes):
        for key, text in ctx.items():
            value = value.replace(b'{%s}' % key.encode(), text.encode())
        return value
    if isinstance(value, str):
        for key, text in ctx.items():
            value = value.replace('{%s}' % key, text)
    return value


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
        # Files a scenario's hosts make; removed at the end of the run.
        self.workdir = tempfile.mkdtemp(prefix='kovrel-e2e-')

    # --- what a scenario needs from this machine ---------------------------

    def skip_reason(self, s):
        if self.o.platform not in s.platforms:
            return '%s only' % '/'.join(s.platforms)
        steps = s.stdin if isinstance(s.stdin, list) else []
        if not self.o.kovrelctl and (s.program == 'kovrelctl' or
                                     any(isinstance(x, table.Companion) for x in steps)):
            return 'needs --kovrelctl'

        if s.command_line is not None or s.stdin_mode in HELPER_STDIN:
            if self.o.platform != 'win32':
                return 'a Windows command line or input needs win32'
            if not self.o.launch_helper:
                return 'needs --launch-helper'
        if self.o.platform == 'posix':
            users = [s.run_as] + [h.run_as for h in s.hosts]
            if any(users):
                if os.geteuid() != 0:
                    return 'needs root to run a program as another user'
                if not shutil.which('setpriv'):
                    return 'needs setpriv'
        if s.address_space_mb and self.o.sanitized:
            return 'a sanitized build cannot run under an address-space limit'
        for need in s.requires:
            if need == 'no-default-instance' and self.o.platform == 'posix':
                for name in ('Global\\BRAMLINK_IO', 'BRAMLINK_IO'):
                    if os.path.exists('/dev/shm/' + name):
                        return 'an object without suffix exists: /dev/shm/' + name
        return None

    def lacking(self, s):
        """What this machine lacks for the scenario: a tool or a locale that
        the CI set-up installs, so CI fails instead of skipping."""
        if s.stdin_mode == 'console' and not shutil.which('tmux'):
            return 'needs tmux to type on a console'
        for need in s.requires:
            if need.startswith('python:') and not table.python_with(need[len('python:'):]):
                return 'no Python here has the module %s (Debian: python3-%s)' % (
                    need[7:], need[7:].replace('_', '-'))
            if need.startswith('tool:') and not shutil.which(need[len('tool:'):]):
                return 'the tool %s is missing (Debian: scripts/install-deps.sh)' % need[5:]
            if need.startswith('locale:') and not self.has_locale(need[len('locale:'):]):
                return 'locale %s is missing (localedef -i %s -f UTF-8 %s)' % (
                    need[7:], need[7:].split('.')[0], need[7:])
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
        reason = self.lacking(s)
        if reason and os.environ.get('CI') == 'true':
            return 'FAIL', [reason + '; CI must run every scenario']
        if reason:
            return 'skip', [reason]
        ctx = {'instance': '%s%02d' % (RUN_TAG, index), 'program': self.program,
               'workdir': self.native_path(self.workdir)}
        env = dict(os.environ)
        env['LC_ALL'] = 'C'  # the caller's locale must not change the report
        env.update({k: substitute(v, ctx) for k, v in s.env.items()})
        hosts, problems = [], []
        stage = Stage(s, ctx, env, hosts)
        fifos = ['/dev/shm/' + substitute(name, ctx) for name in s.fifos]
        try:
            for path in fifos:
                os.mkfifo(path, 0o444)
            for number, h in enumerate(s.hosts):
                hosts.append(None if h.later else self.start_host(number, h, ctx, env))
            result = self.run_console(s, ctx, env, hosts, stage)
            if None in hosts:
                raise Failure('host %d was never started' % hosts.index(None))
            blocks = [host.stop() for host in hosts]
            problems += self.finish_companions(stage)
        except (Failure, OSError, subprocess.SubprocessError) as error:
            problems.append(str(error))
            for host in hosts:
                if host is None:
                    continue
                problems.append('  %s events: %s' % (host.label, host.recent_events()))
                if host.stderr:
                    problems.append('  %s stderr: %r' % (host.label, bytes(host.stderr[:400])))
            return 'FAIL', problems
        finally:
            for host in hosts:
                if host is not None:
                    host.kill()
            for proc, _ in stage.companions:
                if proc.poll() is None:
                    proc.kill()
                    proc.wait()
            for path in fifos:
                if os.path.exists(path):
                    os.unlink(path)
        problems += self.compare(s, ctx, result, blocks)
        for host in hosts:
            if host.stderr:
                problems.append('%s stderr: %r' % (host.label, bytes(host.stderr[:400])))
            if problems:
                problems.append('%s events: %s' % (host.label, host.recent_events()))
        return ('FAIL' if problems else 'ok'), problems

    def start_host(self, number, h, ctx, env):
        name = ('' if h.local else 'Global\\') + 'BRAMLINK_IO' + substitute(h.suffix, ctx)
        options = h.options + (h.posix if self.o.platform == 'posix' else h.win32)
        prefix = self.launcher
        if h.run_as and self.o.platform == 'posix':
            prefix = self.setpriv(h.run_as) + prefix
        return SimHost(self.o.host, name, [substitute(option, ctx) for option in options],
                       prefix=prefix, env=env, timeout=self.o.timeout,
                       label='host %d (%s)' % (number, name))

    def finish_companions(self, stage):
        """Waits for the kovrelctl runs a Companion step started; their
        stdout and exit code as the step said."""
        problems = []
        for proc, step in stage.companions:
            try:
                out, err = proc.communicate(timeout=self.o.timeout)
            except subprocess.TimeoutExpired:
                raise Failure('companion %r did not end within %g s' % (step.args, self.o.timeout))
            label = 'companion %s' % ' '.join(step.args)
            want = substitute(step.stdout, stage.ctx)
            if (not re.fullmatch(want, out)) if step.pattern else out != want:
                problems.append('%s: stdout %r, expected %r' % (label, out[:300], want))
            if proc.returncode != step.exit_code:
                problems.append('%s: exit code %d, expected %d (stderr %r)'
                                % (label, proc.returncode, step.exit_code, err[:300]))
        return problems

    @staticmethod
    def setpriv(user):
        if user == 'nobody':
            return SETPRIV
        return ['setpriv', '--reuid=' + user, '--regid=' + user, '--clear-groups']

    def native_path(self, path):
        """The path as the programs under test name it (Wine: drive Z:)."""
        path = os.path.abspath(path)
        return 'Z:' + path.replace('/', '\\') if self.o.platform == 'win32' else path

    def console_command(self, s, ctx):
        args = [substitute(a, ctx) for a in s.args]
        if s.program == 'kovrelctl':
            return self.launcher + [self.o.kovrelctl] + args
        if s.command_line is None and s.stdin_mode not in HELPER_STDIN:
            return self.launcher + [self.o.kovrel] + args
        line = s.command_line
        if line is None:
            line = ' '.join(['{program}'] + args).encode('latin-1')
        return self.launcher + [self.o.launch_helper, self.native_path(self.o.kovrel),
                                substitute(line, ctx).hex(),
                                HELPER_STDIN.get(s.stdin_mode, 'inherit')]

    def run_console(self, s, ctx, env, hosts, stage):
        if s.stdin_mode == 'console':
            return self.run_console_tty(s, ctx, env, hosts, stage)
        command = self.console_command(s, ctx)
        if s.run_as and self.o.platform == 'posix':
            command = self.setpriv(s.run_as) + command
        closing = (' <&-' if s.stdin_mode == 'closed' else '') + \
                  (' >&-' if s.stdout_mode == 'closed' else '') + \
                  (' 2>&-' if s.stderr_mode == 'closed' else '')
        # Ignored signals and limits outlive the exec.
        setting = ('ulimit -v %d; ' % (s.address_space_mb << 10) if s.address_space_mb else '') + \
                  ("trap '' INT; " if s.sigint_ignored else '')
        if closing or setting:
            command = ['sh', '-c', setting + 'exec "$@"' + closing, 'sh'] + command
        stdin = subprocess.PIPE if s.stdin_mode in ('pipe', 'windows-pipe') else subprocess.DEVNULL
        if s.stdin_mode == 'file':
            stdin = tempfile.TemporaryFile()
            stdin.write(substitute(s.stdin, ctx))
            stdin.seek(0)
        elif s.stdin_mode == 'zero':
            stdin = open('/dev/zero', 'rb')
        stdout, reader_gone = subprocess.PIPE, None
        if s.stdout_mode == 'reader-gone':
            with SPAWN_LOCK:
                read_end, reader_gone = os.pipe()
                os.close(read_end)
            stdout = reader_gone
        elif s.stdout_mode == 'closed':
            stdout = subprocess.DEVNULL
        stderr = {'closed': subprocess.DEVNULL, 'stdout': subprocess.STDOUT}.get(
            s.stderr_mode, subprocess.PIPE)
        proc = subprocess.Popen(command, env=env, stdout=stdout, stderr=stderr,
                                stdin=stdin)
        if reader_gone is not None:
            os.close(reader_gone)
        if s.stdin_mode in ('file', 'zero'):
            stdin.close()
        out, err = bytearray(), bytearray()
        stage.out = out
        readers = [collect(proc.stderr, err)] if proc.stderr else []
        steps = s.stdin if isinstance(s.stdin, list) else [s.stdin]
        closes_output = any(isinstance(step, table.CloseOutput) for step in steps)
        if proc.stdout and not closes_output:
            readers.append(collect(proc.stdout, out))
        try:
            for step in steps:
                if isinstance(step, table.CloseOutput):
                    self.close_output(proc, substitute(step.after, ctx), out)
                else:
                    self.step(step, proc, hosts, ctx, stage)
            if s.killed_after is not None:
                try:
                    proc.wait(s.killed_after)
                except subprocess.TimeoutExpired:
                    proc.kill()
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
        return code, bytes(out), bytes(err), ''

    def run_console_tty(self, s, ctx, env, hosts, stage):
        """Runs the console with a terminal as its standard input, in a tmux
        session of its own; its output goes to a file unless the scenario
        puts it on the terminal too. Under Wine the terminal is a Windows
        console, and Ctrl+C is a key typed on it."""
        work = tempfile.mkdtemp(prefix='kovrel-tty-')
        out_path, err_path = os.path.join(work, 'out'), os.path.join(work, 'err')
        outputs = {}
        for name, mode, path in (('stdout', s.stdout_mode, out_path),
                                 ('stderr', s.stderr_mode, err_path)):
            outputs[name] = {'closed': 'closed', 'console': '-'}.get(mode, path)
        console = Pane(self.console_command(s, ctx), env=env, **outputs)
        try:
            if self.o.platform == 'win32':
                console.await_raw_keys(self.o.timeout)
            steps = s.stdin if isinstance(s.stdin, list) else [s.stdin]
            try:
                for step in steps:
                    self.step(step, console, hosts, ctx, stage)
            except Failure as failure:
                raise Failure('%s\n--- screen:\n%s' % (failure, console.screen().rstrip()))
            code = console.wait(self.o.timeout)
            if code is None:
                raise Failure('the console did not end within %g s; output so far: %r'
                              % (self.o.timeout, read_or_empty(out_path)[-300:]
                                 or console.screen(history=True)[-300:]))
            return (code, read_or_empty(out_path), read_or_empty(err_path),
                    console.screen(history=True))
        finally:
            console.close()
            shutil.rmtree(work, ignore_errors=True)

    def close_output(self, proc, after, out):
        """Reads exactly the bytes of `after` from the console's stdout, then
        closes the reading end: its next write finds no reader."""
        deadline = time.monotonic() + self.o.timeout
        while len(out) < len(after):
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([proc.stdout], [], [], remaining)[0]:
                raise Failure('no %d bytes on stdout within %g s; got %r'
                              % (len(after), self.o.timeout, bytes(out[-300:])))
            chunk = os.read(proc.stdout.fileno(), len(after) - len(out))
            if not chunk:
                break
            out.extend(chunk)
        with SPAWN_LOCK:
            proc.stdout.close()

    def step(self, step, proc, hosts, ctx, stage):
        if isinstance(step, bytes):
            if proc.stdin:
                try:
                    proc.stdin.write(substitute(step, ctx))
                    proc.stdin.flush()
                except BrokenPipeError:
                    pass  # the console has stopped reading; its output tells why
        elif isinstance(step, table.Await):
            event = substitute(step.event, ctx)
            hosts[step.host].expect(event)
        elif isinstance(step, table.Control):
            hosts[step.host].control(substitute(step.line, ctx))
        elif isinstance(step, table.Pause):
            time.sleep(step.seconds)
        elif isinstance(step, table.Keys):
            proc.type(substitute(step.text, ctx))
        elif isinstance(step, table.Interrupt):
            proc.send_signal(signal.SIGINT)  # a Pane types Ctrl+C
        elif isinstance(step, table.Kill):
            proc.send_signal(getattr(signal, step.signal))
        elif isinstance(step, table.StartHost):
            hosts[step.host] = self.start_host(step.host, stage.scenario.hosts[step.host], ctx,
                                               stage.env)
        elif isinstance(step, table.AwaitOutput):
            self.await_output(stage, substitute(step.text, ctx), step.count)
        elif isinstance(step, table.AwaitScreen):
            text = substitute(step.text, ctx)
            wait_for('%r on the terminal' % text,
                     lambda: text in proc.screen(history=True), self.o.timeout)
        elif isinstance(step, table.Companion):
            command = self.launcher + [self.o.kovrelctl] + [substitute(a, ctx) for a in step.args]
            stage.companions.append((subprocess.Popen(
                command, env=stage.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                stderr=subprocess.PIPE), step))
            if step.wait:
                proc_, _ = stage.companions[-1]
                try:
                    proc_.wait(self.o.timeout)
                except subprocess.TimeoutExpired:
                    raise Failure('companion %r did not end within %g s'
                                  % (step.args, self.o.timeout))
        else:
            raise Failure('unknown stdin step %r' % (step,))

    def await_output(self, stage, text, count):
        deadline = time.monotonic() + self.o.timeout
        while stage.out is None or bytes(stage.out).count(text) < count:
            if time.monotonic() > deadline:
                raise Failure('stdout does not hold %r %d times within %g s; it holds %r'
                              % (text, count, self.o.timeout, bytes(stage.out or b'')[-300:]))
            time.sleep(0.02)

    # --- verdict ------------------------------------------------------------

    def compare(self, s, ctx, result, blocks):
        code, out, err, screen = result
        problems = []
        if s.screen is not None and not re.search(s.screen, screen):
            problems.append('the terminal does not show %r; it shows:' % s.screen)
            problems += ['  ' + l for l in screen.rstrip().split('\n')[-30:]]
        expected = substitute(s.stdout, ctx)
        if s.ended_from_outside or s.exit_code < 0:
            expected = expected[:len(expected) // OUTPUT_BUFFER * OUTPUT_BUFFER]
        if s.check is not None:
            found = s.check(out, ctx)
            if found:
                problems += found
                problems += ['  stdout: ' + l for l in split_lines(out)[:40]]
        elif out != expected:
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


class Stage:
    """What the staged input of one run acts on besides the program and its
    hosts: the companions it started and the output collected so far."""

    def __init__(self, scenario, ctx, env, hosts):
        self.scenario, self.ctx, self.env, self.hosts = scenario, ctx, env, hosts
        self.companions = []  # (Popen, Companion step)
        self.out = None


def read_or_empty(path):
    try:
        with open(path, 'rb') as f:
            return f.read()
    except FileNotFoundError:
        return b''


def split_lines(data):
    return [repr(l) for l in re.split(b'(?<=\n)', data) if l]


def changes_locale(s):
    return any(key == 'LANG' or key.startswith('LC_') for key in s.env)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--kovrel', required=True, help='the console program')
    parser.add_argument('--host', required=True, help='the stand-in host (bramlink-sim)')
    parser.add_argument('--kovrelctl', default='', help='the companion program, for its topic')
    parser.add_argument('--launcher', default='',
                        help='put before both programs, e.g. "scripts/wine-run.sh --prefix DIR"')
    parser.add_argument('--platform', choices=('posix', 'win32'), default='posix')
    parser.add_argument('--only', default='', help='run scenarios whose name holds this text')
    parser.add_argument('--jobs', type=int, default=os.cpu_count() or 4)
    parser.add_argument('--timeout', type=float, default=20.0,
                        help='seconds for each wait (a start, an event, the end)')
    parser.add_argument('--launch-helper', default='',
                        help='win32: e2e_launch.exe, for exact command lines and input kinds')
    parser.add_argument('--sanitized', action='store_true',
                        help='the console is built with the sanitizers')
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
        shutil.rmtree(runner.workdir, ignore_errors=True)
        remove_leftovers('e2e')
    summary = '%d passed, %d failed' % (counts['ok'], counts['FAIL'])
    if counts['skip']:
        summary += ', %d skipped' % counts['skip']
    print('%s (%.1f s)' % (summary, time.monotonic() - started))
    return 1 if counts['FAIL'] or not chosen else 0


if __name__ == '__main__':
    sys.exit(main())
