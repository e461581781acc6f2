#!/usr/bin/env python3
"""Drives scripts/demo.sh in a terminal as a user would, through tmux.

A shell in a private tmux server starts the demo. Checked: Ctrl+C during a
slow reply breaks off only the wait, and the host lives on (its counter
moves); QUIT, Ctrl+C at the prompt, the end of input, a closed terminal and
a failed build each end the demo with no shared-memory object and no
temporary file left.
Each case runs with a TMPDIR of its own, so a leftover is seen exactly.
"""
import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from terminal_pane import Failure, Pane, wait_for  # noqa: E402

SHM = '/dev/shm'


def leftovers(tmpdir, instance):
    found = glob.glob(os.path.join(tmpdir, '*'))
    if instance and os.path.exists(os.path.join(SHM, 'Global\\BRAMLINK_IO' + instance)):
        found.append('the object of instance ' + instance)
    return found


class Terminal:
    """One interactive shell on a terminal of its own."""

    def __init__(self, root, work, name):
        self.tmpdir = os.path.join(work, name)
        os.mkdir(self.tmpdir)
        env = dict(os.environ, TMPDIR=self.tmpdir, PS1='$ ', LC_ALL='C')
        # The shell reports the demo's status on the screen.
        self.pane = Pane(['bash', '--norc', '--noprofile', '-i'], 160, 60, env=env, cwd=root,
                         status=False)
        self.instance = None

    def screen(self):
        """The whole transcript; after the terminal has closed, its last state."""
        return self.pane.screen(history=True).rstrip('\n')

    def last_line(self):
        lines = self.screen().splitlines()
        return lines[-1].rstrip() if lines else ''

    def keys(self, *keys):
        self.pane.keys(*keys)

    def line(self, text):
        self.pane.type(text + '\n')

    def at_shell_prompt(self):
        # After Ctrl+C the shell's prompt follows the console's on its line.
        return self.last_line().endswith('$')

    def at_console_prompt(self):
        return self.last_line() == '>'

    def start_demo(self, build_timeout):
        wait_for('the shell', lambda: self.at_shell_prompt(), 10)
        self.line('scripts/demo.sh')
        wait_for('the console prompt', self.at_console_prompt, build_timeout)
        screen = self.screen()
        if 'Building the console and the demo host' not in screen:
            raise Failure('the demo did not say that it builds:\n' + screen)
        match = re.search(r'Instance   : (demo\d+)', screen)
        if not match or 'Access Mode: ALL' not in screen:
            raise Failure('the console did not attach to the demo host:\n' + screen)
        self.instance = match.group(1)
        if not leftovers(self.tmpdir, self.instance):
            raise Failure('the demo host has no object')

    def counter(self):
        """Runs STAT and returns the process counter it shows."""
        before = self.screen().count('Prozesszaehler')
        self.line('STAT')
        wait_for('the report', lambda: self.screen().count('Prozesszaehler') > before
                 and self.at_console_prompt(), 10)
        return int(re.findall(r'Prozesszaehler *: (\d+)', self.screen())[-1])

    def exit_status(self):
        """Waits for the shell and returns the demo's exit status."""
        wait_for('the shell after the demo', lambda: self.at_shell_prompt(), 20)
        self.line('echo "status=$?"')
        found = wait_for('the exit status', lambda: re.findall(r'^status=(\d+)$', self.screen(),
                                                               re.M), 10)
        return int(found[-1])

    def expect_end(self, status):
        """The demo ends with this exit status and leaves nothing behind."""
        got = self.exit_status()
        if got != status:
            raise Failure('the demo ended with exit status %d, not %d' % (got, status))
        self.expect_clean()

    def close(self):
        self.pane.close()

    def expect_clean(self, timeout=10):
        try:
            wait_for('the demo to clean up', lambda: not leftovers(self.tmpdir, self.instance),
                     timeout)
        except Failure:
            raise Failure('left behind: %s' % leftovers(self.tmpdir, self.instance))


def case_interrupt_wait_then_quit(term):
    term.line(':help')
    wait_for('the help', lambda: ':slow' in term.screen() and term.at_console_prompt(), 10)
    term.line(':slow')  # answers after 5 s
    time.sleep(1.0)
    if term.at_console_prompt():
        raise Failure(':slow did not wait for its reply:\n' + term.screen())
    term.keys('C-c')
    wait_for('the cancelled wait', lambda: 'The wait for the reply has been cancelled.'
             in term.screen() and term.at_console_prompt(), 10)
    # The demo host counts once a second: a host that Ctrl+C reached has
    # stopped, and its counter stands still.
    first = term.counter()
    time.sleep(1.5)
    second = term.counter()
    if second <= first:
        raise Failure('the host stopped after Ctrl+C: counter %d, then %d' % (first, second))
    term.line('QUIT')
    term.expect_end(0)


def case_interrupt_at_prompt(term):
    term.keys('C-c')
    term.expect_end(130)  # ended by SIGINT


def case_closed_terminal(term):
    term.close()  # the terminal goes: a hang-up for the shell and the demo
    term.expect_clean()


CASES = [
    ('Ctrl+C during a slow reply, then QUIT', case_interrupt_wait_then_quit),
    ('Ctrl+C at the prompt', case_interrupt_at_prompt),
    ('a closed terminal', case_closed_terminal),
]


def case_end_of_input(root, work, build_timeout):
    tmpdir = os.path.join(work, 'piped')
    os.mkdir(tmpdir)
    done = subprocess.run(['bash', os.path.join(root, 'scripts', 'demo.sh')],
                          input=b'STAT\n:status\n', capture_output=True, timeout=build_timeout,
                          env=dict(os.environ, TMPDIR=tmpdir))
    out = done.stdout.decode('latin-1')
    match = re.search(r'Instance   : (demo\d+)', out)
    if done.returncode != 0 or not match or 'Online on Demo Mobile' not in out:
        raise Failure('piped demo: exit %d\n%s%s' % (done.returncode, out,
                                                     done.stderr.decode('latin-1')))
    left = leftovers(tmpdir, match.group(1))
    if left:
        raise Failure('left behind: %s' % left)


def case_failed_build(root, work, build_timeout):
    """A build that fails shows the end of its log and leaves nothing."""
    tmpdir = os.path.join(work, 'failed-build')
    bindir = os.path.join(work, 'failing-cmake')
    os.mkdir(tmpdir)
    os.mkdir(bindir)
    fake = os.path.join(bindir, 'cmake')
    with open(fake, 'w') as script:
        script.write('#!/bin/sh\nfor i in $(seq 100); do echo "build line $i"; done\nexit 1\n')
    os.chmod(fake, 0o755)
    done = subprocess.run(['bash', os.path.join(root, 'scripts', 'demo.sh')], input=b'QUIT\n',
                          capture_output=True, timeout=60,
                          env=dict(os.environ, TMPDIR=tmpdir,
                                   PATH=bindir + os.pathsep + os.environ['PATH']))
    err = done.stderr.decode('latin-1')
    if done.returncode != 1 or 'build line 100' not in err or 'build line 1\n' in err:
        raise Failure('failed build: exit %d, standard error:\n%s' % (done.returncode, err))
    left = leftovers(tmpdir, None)
    if left:
        raise Failure('left behind: %s' % left)


PIPED_CASES = [
    ('the end of input', case_end_of_input),
    ('a failed build', case_failed_build),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--root', default=os.path.join(os.path.dirname(__file__), '..', '..'))
    parser.add_argument('--build-timeout', type=float, default=300)
    options = parser.parse_args()
    root = os.path.realpath(options.root)
    if not shutil.which('tmux'):
        print('the demo test needs tmux (package tmux)', file=sys.stderr)
        return 1 if os.environ.get('CI') == 'true' else 0

    work = tempfile.mkdtemp(prefix='kovrel-demo-test-')
    failures = 0
    try:
        # The first run builds; the terminal cases then start at once.
        for name, case in PIPED_CASES:
            try:
                case(root, work, options.build_timeout)
                print('ok   ' + name)
            except (Failure, subprocess.TimeoutExpired) as error:
                failures += 1
                print('FAIL %s: %s' % (name, error))
        for index, (name, case) in enumerate(CASES):
            term = Terminal(root, work, 'case%d' % index)
            try:
                term.start_demo(options.build_timeout)
                case(term)
                print('ok   ' + name)
            except Failure as error:
                failures += 1
                print('FAIL %s: %s\n--- screen:\n%s' % (name, error, term.screen()))
            finally:
                term.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
