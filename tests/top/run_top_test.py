#!/usr/bin/env python3
"""Drives `kovrelctl top` in terminals (tmux) as a person would, against the
stand-in host, and reads the screen with capture-pane.

    run_top_test.py --kovrelctl PATH --host PATH [--launcher CMD] [--only TEXT]

With --launcher (scripts/wine-run.sh --prefix DIR) both programs are the
Windows build under Wine, whose console then draws into the tmux pane.
Cases: demo values at 80x24 with a typed ':status' and q; fixed values at
200x60 (a counter that stands still) and Ctrl+C; a host stopped and started
again; SIGTERM; a closed terminal; standard output that is not a terminal.

Wine's console (8.0) in a Unix terminal passes the control sequences
through without reading them and counts their characters as printed ones:
it breaks lines early and scrolls, so past the first rows the picture is
scrambled. Under Wine the layout cases give way to one that looks for the
view's texts anywhere on the screen and for the typed command at the host.
"""
import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'tools', 'bramlink_sim'))
from sim_host import Failure, SimHost, remove_leftovers, run_tag  # noqa: E402

RUN_TAG = run_tag('top')


class Skip(Exception):
    """The case cannot run against this build; said, not hidden."""
# The terminal's line mode and echo after the view, on one line.
MODES = 'echo modes: $(stty -a | tr " ;" "\\n\\n" | grep -x -e "-*icanon" -e "-*echo")'


def wait_for(what, predicate, timeout, screen=None):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure('timed out (%g s) waiting for %s%s' % (
                timeout, what, '\n--- screen:\n' + screen() if screen else ''))
        time.sleep(0.1)


class Pane:
    """One program in a tmux server of its own; the pane stays after the
    program ends, so its exit status can be read."""

    def __init__(self, work, name, columns, rows, command, env):
        self.tmux = ['tmux', '-S', os.path.join(work, name + '.socket'), '-f',
                     os.path.join(work, 'conf')]
        self.env = env
        self.run('new-session', '-d', '-s', 'top', '-x', str(columns), '-y', str(rows),
                 '--', *command)
        self.pid = int(self.run('display-message', '-p', '-t', 'top', '#{pane_pid}'))
        self.last = ''

    def run(self, *args):
        return subprocess.run(self.tmux + list(args), env=self.env, check=True,
                              capture_output=True).stdout.decode('utf-8', 'replace').strip()

    def screen(self):
        done = subprocess.run(self.tmux + ['capture-pane', '-p', '-t', 'top'],
                              capture_output=True, env=self.env)
        if done.returncode == 0:
            self.last = done.stdout.decode('utf-8', 'replace').rstrip('\n')
        return self.last

    def rows(self):
        return self.screen().split('\n')

    def shows(self, text, timeout=15):
        return wait_for('"%s" on the screen' % text, lambda: text in self.screen(), timeout,
                        self.screen)

    def keys(self, *keys):
        self.run('send-keys', '-t', 'top', *keys)

    def type(self, text):
        self.keys('-l', text)

    def exit_status(self, timeout=15):
        """Waits for the program to end; its exit status."""
        dead_since = []

        def dead():
            state = self.run('display-message', '-p', '-t', 'top',
                             '#{pane_dead} #{pane_dead_status}').split()
            if state[0] != '1':
                return None
            # tmux 3.3 sometimes never records the status of a process that
            # exited normally; after a grace period that is taken as 0.
            dead_since.append(time.monotonic())
            if not state[1:] and time.monotonic() - dead_since[0] > 8:
                return ['0']
            return state[1:]
        return int(wait_for('the program to end', dead, timeout, self.screen)[0])

    def close(self):
        subprocess.run(self.tmux + ['kill-server'], capture_output=True, env=self.env)


class Cases:
    def __init__(self, options, work):
        self.o = options
        self.work = work
        self.launcher = shlex.split(options.launcher) if options.launcher else []
        self.count = 0
        self.env = dict(os.environ, LC_ALL='C.UTF-8', TERM='xterm-256color')
        self.env.pop('NO_COLOR', None)

    def names(self):
        self.count += 1
        suffix = '%s%d' % (RUN_TAG, self.count)
        return suffix, 'Global\\BRAMLINK_IO' + suffix

    def host(self, name, options=()):
        return SimHost(self.o.host, name, list(options), prefix=self.launcher,
                       timeout=self.o.timeout)

    def pane(self, columns, rows, suffix, script):
        """The view in a pane; `script` is a shell line run after it (to
        report the terminal's modes), or None to have only the view."""
        top = ' '.join(shlex.quote(a) for a in
                       self.launcher + [self.o.kovrelctl, 'top', '-i', suffix])
        # Wine's console leaves the terminal's own Ctrl+C on: the signal
        # reaches the shell too, which must live on to tell the status.
        line = top if script is None else 'trap : INT; %s; echo "status=$?"; %s; sleep 60' % (
            top, script)
        return Pane(self.work, 'case%d' % self.count, columns, rows,
                    ['sh', '-c', line], self.env)

    def sane_after(self, pane, status):
        """The view ended with `status`, gave the screen back and left the
        terminal in line mode with echo."""
        pane.shows('status=%d' % status)
        pane.shows('modes:')
        modes = re.search(r'modes:(.*)', pane.screen()).group(1).split()
        if '-icanon' in modes or '-echo' in modes or 'icanon' not in modes:
            raise Failure('the terminal was not given back: %s' % modes)
        if 'Events' in pane.screen():
            raise Failure('the view is still on the screen:\n' + pane.screen())

    def demo_80x24(self):
        suffix, name = self.names()
        with self.host(name, ['--demo']) as host:
            pane = self.pane(80, 24, suffix, MODES)
            try:
                pane.shows('Demo Mobile')
                pane.shows('counting')
                rows = pane.rows()
                if not rows[0].startswith(' kovrelctl top: instance "%s"' % suffix):
                    raise Failure('header: %r' % rows[0])
                if not rows[23].startswith(' q quit'):
                    raise Failure('bottom line: %r' % rows[23])
                # Rates move: graph cells appear under "Down".
                wait_for('a graph', lambda: any('\u2588' in row or '\u2584' in row
                                                for row in pane.rows()[7:10]), 10, pane.screen)
                pane.type(':status')
                pane.shows(':status')
                pane.keys('Enter')
                pane.shows('reply: Online on Demo Mobile')
                pane.type('?')
                pane.shows('show or hide these keys')
                # A resize: the view follows, the keys' box with it.
                pane.run('resize-window', '-t', 'top', '-x', '100', '-y', '30')
                wait_for('the view at 100x30', lambda: pane.rows()[29:30] == [
                    ' q quit  : command  r reset peaks  ? keys'] and
                    len(pane.rows()[0]) == 99, 10, pane.screen)
                pane.shows('show or hide these keys')
                pane.type('?q')
                self.sane_after(pane, 0)
            finally:
                pane.close()
            host.stop()

    def fixed_200x60(self):
        suffix, name = self.names()
        with self.host(name) as host:
            pane = self.pane(200, 60, suffix, MODES)
            try:
                pane.shows('Sim Network')
                rows = pane.rows()
                want = {1: ' Network  Sim Network  UMTS  PLMN 00101  LAC 4F2A  cell B1C3',
                        2: ' Status   Connected',
                        4: ' Host     counter 42'}
                for index, start in want.items():
                    if not rows[index].startswith(start):
                        raise Failure('row %d: %r' % (index, rows[index]))
                for text in ('online 1h 02m', '68 %  -71 dBm', 'Down 461 kB/s',
                             'Up 123 kB/s'):
                    if text not in pane.screen():
                        raise Failure('"%s" is missing:\n%s' % (text, pane.screen()))
                # The clock ends one cell before the edge.
                if len(rows) != 60 or len(rows[0]) != 199:
                    raise Failure('the view is %dx%d' % (len(rows[0]), len(rows)))
                colours = pane.run('capture-pane', '-p', '-e', '-t', 'top')
                if '\x1b[32m' not in colours and ';32m' not in colours:
                    raise Failure('no colours on a colour terminal')
                # The fixed host never counts: after five seconds it is said.
                pane.shows('host stopped counting', 15)
                pane.keys('C-c')
                self.sane_after(pane, 130)
            finally:
                pane.close()
            host.stop()

    def no_color(self):
        suffix, name = self.names()
        with self.host(name) as host:
            self.env['NO_COLOR'] = '1'
            try:
                pane = self.pane(80, 24, suffix, None)
            finally:
                del self.env['NO_COLOR']
            try:
                pane.shows('Sim Network')
                shown = pane.run('capture-pane', '-p', '-e', '-t', 'top')
                if re.search(r'\x1b\[[0-9;]*3[0-7]m', shown):
                    raise Failure('colours despite NO_COLOR: %r' % shown[:300])
                if '\x1b[7m' not in shown and ';7m' not in shown:
                    raise Failure('no reverse video without colours')
                pane.type('q')
            finally:
                pane.close()
            host.stop()

    def host_restarted(self):
        suffix, name = self.names()
        pane = None
        try:
            with self.host(name, ['--demo']) as first:
                pane = self.pane(80, 24, suffix, None)
                pane.shows('counting')
                first.stop()
            # The follower sees the removed name at its next frame: the
            # host is gone, not merely standing still.
            pane.shows('host gone')
            pane.shows('HOST GONE')
            with self.host(name, ['--demo', '--set', 'NetworkName=Second']) as second:
                pane.shows('host back')
                pane.shows('Second')
                pane.type('q')
                if pane.exit_status() != 0:
                    raise Failure('q did not end the view with 0')
                second.stop()
        finally:
            if pane:
                pane.close()

    def sigterm(self):
        suffix, name = self.names()
        with self.host(name, ['--demo']) as host:
            pane = self.pane(80, 24, suffix, MODES)
            try:
                pane.shows('counting')
                view = self.view_pid(pane)
                os.kill(view, 15)
                self.sane_after(pane, 143)
            finally:
                pane.close()
            host.stop()

    def closed_terminal(self):
        suffix, name = self.names()
        with self.host(name, ['--demo']) as host:
            pane = self.pane(80, 24, suffix, None)
            pane.shows('counting')
            view = self.view_pid(pane)
            pane.close()
            wait_for('the view to end with its terminal',
                     lambda: not os.path.exists('/proc/%d' % view), 10)
            host.stop()

    def wine_view(self):
        suffix, name = self.names()
        with self.host(name, ['--demo']) as host:
            pane = self.pane(80, 24, suffix, MODES)
            try:
                flat = lambda: re.sub(r'\s', '', pane.screen())
                for text in ('kovrelctl top', 'Demo Mobile', 'counting', 'q quit'):
                    wait_for('"%s" on the screen' % text,
                             lambda: text.replace(' ', '') in flat(), 30, pane.screen)
                pane.type(':status')
                pane.keys('Enter')
                host.expect('command :status')
                pane.type('q')
                self.sane_after(pane, 0)
            finally:
                pane.close()
            host.stop()

    def wine_ctrl_c(self):
        suffix, name = self.names()
        with self.host(name) as host:
            pane = self.pane(80, 24, suffix, MODES)
            try:
                pane.shows('Sim Network', 30)
                pane.keys('C-c')
                # A Windows program ended by Ctrl+C exits with 0xC000013A, which the
                # shell sees as its low byte.
                self.sane_after(pane, 0x3A)
            finally:
                pane.close()
            host.stop()

    def view_pid(self, pane):
        """The program that draws: the shell's child (under Wine, the
        launcher's, which passes a SIGTERM on to Wine's process)."""
        with open('/proc/%d/task/%d/children' % (pane.pid, pane.pid)) as children:
            return int(children.read().split()[0])

    def not_a_terminal(self):
        suffix, _ = self.names()
        done = subprocess.run(self.launcher + [self.o.kovrelctl, 'top', '-i', suffix],
                              stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=self.o.timeout)
        err = done.stderr.decode('utf-8', 'replace')
        if done.returncode != 2 or "stat --watch" not in err or done.stdout:
            raise Failure('exit %d, stdout %r, stderr %r' % (done.returncode, done.stdout, err))


# (title, method, where: native, wine or both)
CASES = [
    ('demo values at 80x24, :status, ? and q', 'demo_80x24', 'native'),
    ('fixed values at 200x60, a still counter, Ctrl+C', 'fixed_200x60', 'native'),
    ('NO_COLOR', 'no_color', 'native'),
    ('a host stopped and started again', 'host_restarted', 'native'),
    ('the view\'s texts, :status at the host, q', 'wine_view', 'wine'),
    ('Ctrl+C', 'wine_ctrl_c', 'wine'),
    ('SIGTERM', 'sigterm', 'both'),
    ('a closed terminal', 'closed_terminal', 'both'),
    ('standard output not a terminal', 'not_a_terminal', 'both'),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--kovrelctl', required=True)
    parser.add_argument('--host', required=True)
    parser.add_argument('--launcher', default='')
    parser.add_argument('--only', default='')
    parser.add_argument('--timeout', type=float, default=20)
    options = parser.parse_args()
    if not shutil.which('tmux'):
        print('the live view test needs tmux (package tmux)', file=sys.stderr)
        return 1
    remove_leftovers('top')
    work = tempfile.mkdtemp(prefix='kovrel-top-test-')
    with open(os.path.join(work, 'conf'), 'w') as conf:
        conf.write('set -g remain-on-exit on\n')
    cases = Cases(options, work)
    failures = 0
    try:
        here = 'wine' if options.launcher else 'native'
        for title, method, where in CASES:
            if where not in (here, 'both') or options.only not in title:
                continue
            try:
                getattr(cases, method)()
                print('ok   ' + title)
            except Skip as why:
                print('SKIP %s: %s' % (title, why))
            except (Failure, subprocess.TimeoutExpired) as error:
                failures += 1
                print('FAIL %s: %s' % (title, error))
    finally:
        shutil.rmtree(work, ignore_errors=True)
        remove_leftovers('top')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
