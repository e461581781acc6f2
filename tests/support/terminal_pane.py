"""A program on a terminal of its own, for tests that type on it and read
its screen as a person would: the one pane of a private tmux server.

The program's exit status comes from pane_run.py, which waits for it and
writes it to a file; tmux 3.3 at times marks a pane dead without recording
the status, and under load records it late.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'tools', 'bramlink_sim'))
from sim_host import Failure  # noqa: E402,F401  (the tests' failure, re-exported)

PANE_RUN = os.path.join(HERE, 'pane_run.py')


def wait_for(what, predicate, timeout, screen=None, interval=0.05):
    """The first true value of `predicate`; a Failure after `timeout`
    seconds, showing `screen()` when given."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure('timed out (%g s) waiting for %s%s' % (
                timeout, what, '\n--- screen:\n' + screen() if screen else ''))
        time.sleep(interval)


class Pane:
    """`command` on a terminal of `columns` x `rows`. Its standard output
    and error are the terminal unless `stdout`/`stderr` name a file or say
    "closed". With `status` False the command runs as the pane's own
    process and has no exit status here (a shell the test reads instead).

    It is driven like a Popen too (stdin.write types, SIGINT is Ctrl+C, wait
    returns the exit status), so it stands in for one."""

    def __init__(self, command, columns=160, rows=50, env=None, cwd=None,
                 stdout='-', stderr='-', status=True):
        self.work = tempfile.mkdtemp(prefix='kovrel-pane-')
        conf = os.path.join(self.work, 'conf')
        with open(conf, 'w') as f:
            f.write('set -g remain-on-exit on\n')  # the last screen stays readable
            f.write('set -g history-limit 10000\n')  # the whole transcript
        self.tmux = ['tmux', '-S', os.path.join(self.work, 'socket'), '-f', conf]
        self.env = env
        self.status_path = os.path.join(self.work, 'status') if status else None
        if status:
            command = [sys.executable, PANE_RUN, self.status_path, stdout, stderr, '--'] + command
        self.run('new-session', '-d', '-s', 'pane', '-x', str(columns), '-y', str(rows),
                 *(['-c', cwd] if cwd else []), '--', *command)
        self.pid = int(self.run('display-message', '-p', '-t', 'pane', '#{pane_pid}'))
        self.last = ''
        self.stdin = self

    def run(self, *args):
        """A tmux command on this pane's server; its output."""
        return subprocess.run(self.tmux + list(args), env=self.env, check=True,
                              capture_output=True).stdout.decode('utf-8', 'replace').strip()

    def screen(self, history=False):
        """The visible rows, or with `history` the whole transcript with
        wrapped lines joined; after the server has gone, the last one read."""
        args = ['capture-pane', '-p', '-t', 'pane'] + (['-J', '-S', '-'] if history else [])
        done = subprocess.run(self.tmux + args, env=self.env, capture_output=True)
        if done.returncode == 0:
            self.last = done.stdout.decode('utf-8', 'replace')
        return self.last

    def rows(self):
        return self.screen().rstrip('\n').split('\n')

    def shows(self, text, timeout=15):
        return wait_for('"%s" on the screen' % text, lambda: text in self.screen(), timeout,
                        self.screen)

    def keys(self, *keys):
        """tmux key names: Enter, C-c, ..."""
        self.run('send-keys', '-t', 'pane', *keys)

    def type(self, text):
        """Types `text` as it stands; a newline is the Enter key."""
        for number, piece in enumerate(text.split('\n')):
            if number:
                self.keys('Enter')
            if piece:
                self.keys('-l', piece)

    def await_raw_keys(self, timeout):
        """Waits until the program has taken its terminal out of line mode.
        Keys typed before that are lost when Wine's console takes the
        terminal over; a POSIX program reads in line mode, which keeps them."""
        tty = self.run('display-message', '-p', '-t', 'pane', '#{pane_tty}')
        wait_for('the program to take over its terminal',
                 lambda: not self.line_mode(tty) or self.exit_code() is not None, timeout)

    @staticmethod
    def line_mode(tty):
        try:
            descriptor = os.open(tty, os.O_RDONLY | os.O_NOCTTY)
        except OSError:
            return False  # closed: the program has ended
        try:
            return bool(termios.tcgetattr(descriptor)[3] & termios.ICANON)
        finally:
            os.close(descriptor)

    def exit_code(self):
        """The program's exit status (negative: its signal), None while it runs."""
        try:
            with open(self.status_path) as f:
                return int(f.read())
        except FileNotFoundError:
            return None

    def wait(self, timeout):
        """The exit status once the program has ended; None at the timeout."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            code = self.exit_code()
            if code is not None:
                return code
            time.sleep(0.05)
        return self.exit_code()

    def exit_status(self, timeout=15):
        code = self.wait(timeout)
        if code is None:
            raise Failure('the program did not end within %g s\n--- screen:\n%s'
                          % (timeout, self.screen()))
        return code

    def descendants(self):
        """The pids below the pane's process, nearest first."""
        found, queue = [], [self.pid]
        while queue:
            pid = queue.pop(0)
            try:
                with open('/proc/%d/task/%d/children' % (pid, pid)) as f:
                    children = [int(c) for c in f.read().split()]
            except FileNotFoundError:
                continue
            found += children
            queue += children
        return found

    # Popen's side, for code that drives a program through a pipe as well.
    def write(self, data):
        self.type(data.decode('latin-1'))

    def flush(self):
        pass

    def send_signal(self, number):
        assert number == signal.SIGINT, 'only Ctrl+C can be typed'
        self.keys('C-c')

    def close(self):
        subprocess.run(self.tmux + ['kill-server'], env=self.env, capture_output=True)
        shutil.rmtree(self.work, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
