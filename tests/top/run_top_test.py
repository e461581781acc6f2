#!/usr/bin/env python3
"""Drives `kovrelctl top` in terminals (tmux) as a person would, against the
stand-in host, and reads the screen with capture-pane.

    run_top_test.py --kovrelctl PATH --host PATH [--launcher CMD] [--only TEXT]

With --launcher (scripts/wine-run.sh --prefix DIR) both programs are the
Windows build under Wine, whose console then draws into the tmux pane.
Cases: demo values at 80x24 with a typed ':status' and q; fixed values at
200x60 (a counter that stands still) and Ctrl+C; a host stopped and started
again, its absence a marked gap; Ctrl+Z and SIGTSTP under an interactive
shell, then fg; a reply wait that keeps the view live; no overlap at 40x16
and 80x24 and a double-width name; TERM=dumb and LC_ALL=C; the billing cycle's row with --db beside a
recorder; SIGTERM; a closed terminal; standard output that is not a
terminal.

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
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, '..', '..', 'tools', 'bramlink_sim'),
                os.path.join(HERE, '..', 'support')]
from sim_host import Failure, SimHost, remove_leftovers, run_tag  # noqa: E402
from terminal_pane import Pane, wait_for  # noqa: E402

RUN_TAG = run_tag('top')


class Skip(Exception):
    """The case cannot run against this build; said, not hidden."""
# The terminal's line mode and echo after the view, on one line.
MODES = 'echo modes: $(stty -a | tr " ;" "\\n\\n" | grep -x -e "-*icanon" -e "-*echo")'


class Cases:
    def __init__(self, options):
        self.o = options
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

    def pane(self, columns, rows, suffix, script, args=(), **env):
        """The view in a pane; `script` is a shell line run after it (to
        report the terminal's modes), or None to have only the view; `args`
        add to top's; `env` adds to the environment."""
        top = ' '.join(shlex.quote(a) for a in
                       self.launcher + [self.o.kovrelctl, 'top', '-i', suffix] + list(args))
        # Wine's console leaves the terminal's own Ctrl+C on: the signal
        # reaches the shell too, which must live on to tell the status.
        line = top if script is None else 'trap : INT; %s; echo "status=$?"; %s; sleep 60' % (
            top, script)
        return Pane(['sh', '-c', line], columns, rows, env=dict(self.env, **env))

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
            with self.pane(80, 24, suffix, MODES) as pane:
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
                pane.run('resize-window', '-t', 'pane', '-x', '100', '-y', '30')
                wait_for('the view at 100x30', lambda: pane.rows()[29:30] == [
                    ' q quit  : command  r reset peaks  ? keys'] and
                    len(pane.rows()[0]) == 99, 10, pane.screen)
                pane.shows('show or hide these keys')
                pane.type('?q')
                self.sane_after(pane, 0)
            host.stop()

    def fixed_200x60(self):
        suffix, name = self.names()
        with self.host(name) as host:
            with self.pane(200, 60, suffix, MODES) as pane:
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
                colours = pane.run('capture-pane', '-p', '-e', '-t', 'pane')
                if '\x1b[32m' not in colours and ';32m' not in colours:
                    raise Failure('no colours on a colour terminal')
                # The fixed host never counts: after five seconds it is said.
                pane.shows('host stopped counting', 15)
                pane.keys('C-c')
                self.sane_after(pane, 130)
            host.stop()

    def no_color(self):
        suffix, name = self.names()
        with self.host(name) as host:
            with self.pane(80, 24, suffix, None, NO_COLOR='1') as pane:
                pane.shows('Sim Network')
                shown = pane.run('capture-pane', '-p', '-e', '-t', 'pane')
                if re.search(r'\x1b\[[0-9;]*3[0-7]m', shown):
                    raise Failure('colours despite NO_COLOR: %r' % shown[:300])
                if '\x1b[7m' not in shown and ';7m' not in shown:
                    raise Failure('no reverse video without colours')
                pane.type('q')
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
                # The frames without the host stay marked as gaps, keyed,
                # at the foot of the graph: not zeros, not blank.
                rows = pane.rows()
                if '\u254c no data' not in rows[6] or '\u254c' not in rows[8]:
                    raise Failure('the gap is not marked:\n' + pane.screen())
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
            with self.pane(80, 24, suffix, MODES) as pane:
                pane.shows('counting')
                view = self.view_pid(pane)
                os.kill(view, 15)
                self.sane_after(pane, 143)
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
            with self.pane(80, 24, suffix, MODES) as pane:
                flat = lambda: re.sub(r'\s', '', pane.screen())
                # The title row is the first to scroll away on Wine's console.
                for text in ('Demo Mobile', 'counting', 'q quit'):
                    wait_for('"%s" on the screen' % text,
                             lambda: text.replace(' ', '') in flat(), 30, pane.screen)
                pane.type(':status')
                pane.keys('Enter')
                host.expect('command :status')
                pane.type('q')
                self.sane_after(pane, 0)
            host.stop()

    def wine_ctrl_c(self):
        suffix, name = self.names()
        with self.host(name) as host:
            with self.pane(80, 24, suffix, MODES) as pane:
                pane.shows('Sim Network', 30)
                pane.keys('C-c')
                # A Windows program ended by Ctrl+C exits with 0xC000013A, which the
                # shell sees as its low byte.
                self.sane_after(pane, 0x3A)
            host.stop()

    def suspend_resume(self):
        """Ctrl+Z and a SIGTSTP from outside stop the view with the shell's
        screen and modes back; fg brings it back whole and in raw mode."""
        suffix, name = self.names()
        with self.host(name, ['--demo']) as host:
            with Pane(['bash', '--norc', '--noprofile', '-i'], 80, 24,
                      env=dict(self.env, PS1='$ ')) as pane:
                pane.shows('$')
                top = ' '.join(shlex.quote(a) for a in [self.o.kovrelctl, 'top', '-i', suffix])
                pane.type(top + '\n')
                pane.shows('counting')
                view = self.view_pid(pane)
                for stop in (lambda: pane.keys('C-z'), lambda: os.kill(view, 20)):
                    stopped = pane.screen().count('Stopped')
                    stop()
                    wait_for('the view to stop', lambda: pane.screen().count('Stopped') > stopped,
                             10, pane.screen)
                    if 'Events' in pane.screen():
                        raise Failure('the view stayed on the screen:\n' + pane.screen())
                    pane.type('stty -a | grep -o -e "-*icanon" -e "-*echo " | tr "\\n" " "; echo\n')
                    wait_for('the modes', lambda: re.search(r'^icanon echo', pane.screen(), re.M),
                             10, pane.screen)
                    pane.type('clear; fg\n')
                    pane.shows('Events')
                    # Drawn whole, in raw mode: a key acts without Enter.
                    pane.shows('Down')
                    pane.type('?')
                    pane.shows('show or hide these keys')
                    pane.type('?')
                pane.keys('C-l')
                pane.shows('counting')
                pane.type('q')
                pane.shows('$')
                pane.type('echo status=$?\n')
                pane.shows('status=0')
            host.stop()

    def live_wait(self):
        """A reply awaited from a host that never answers: the clock goes on,
        a resize is drawn, the host going away ends the wait, and q ends the
        view at once."""
        suffix, name = self.names()
        with self.host(name, ['--demo', '--no-reply']) as host:
            pane = self.pane(80, 24, suffix, None)
            try:
                pane.shows('counting')
                pane.type(':status')
                pane.keys('Enter')
                pane.shows('Waiting 1 s for the reply to :status')
                clock = pane.rows()[0][-8:]
                pane.shows('Waiting 2 s')
                if pane.rows()[0][-8:] == clock:
                    raise Failure('the clock stood still during the wait')
                pane.run('resize-window', '-t', 'pane', '-x', '100', '-y', '30')
                wait_for('the wait line at 100x30',
                         lambda: pane.rows()[29:30] and pane.rows()[29].startswith(' Waiting'),
                         10, pane.screen)
                host.stop()
                pane.shows('stopped waiting for the reply: host gone')
                pane.shows('HOST GONE')
            finally:
                pane.close()
        suffix, name = self.names()
        with self.host(name, ['--demo', '--no-reply']) as host:
            with self.pane(80, 24, suffix, None) as pane:
                pane.shows('counting')
                pane.type(':status')
                pane.keys('Enter')
                pane.shows('Waiting')
                pane.type('q')
                if pane.exit_status(5) != 0:
                    raise Failure('q during the wait did not end the view with 0')
            host.stop()

    def layout_overlap(self):
        """At the smallest size a long message, a long name and the clock
        keep to their cells; a double-width name takes two cells a character
        and the clock stays on its row."""
        suffix, name = self.names()
        message = 'Connected to Demo Mobile, data cap 90% used this month, sixty-fo'
        with self.host(name, ['--set', 'Message=' + message]) as host:
            for columns, rows in ((40, 16), (80, 24)):
                with self.pane(columns, rows, suffix, None) as pane:
                    pane.shows('Sim Network')
                    status = pane.rows()[2]
                    if not re.search(r'\u2026 online 1h 02m$', status):
                        raise Failure('status row at %d: %r' % (columns, status))
                    if not re.search(r' \d\d:\d\d:\d\d$', pane.rows()[0]):
                        raise Failure('title row at %d: %r' % (columns, pane.rows()[0]))
                    pane.type('q')
            host.stop()
        with self.pane(40, 16, '\u65e5\u672c\u8a9e\u30c6\u30b9\u30c8\u540d\u524d', None) as pane:
            pane.shows('NO HOST')
            rows = pane.rows()
            cells = sum(2 if unicodedata.east_asian_width(c) == 'W' else 1 for c in rows[0])
            if cells != 39 or not re.search(r' \d\d:\d\d:\d\d$', rows[0]):
                raise Failure('title row: %r (%d cells)' % (rows[0], cells))
            if not rows[1].startswith(' Network'):
                raise Failure('the title wrapped: %r' % rows[1])
            pane.type('q')

    def refusals(self):
        """TERM=dumb is refused as a pipe is; a locale without UTF-8 gets
        ASCII drawing."""
        suffix, name = self.names()
        # tmux sets TERM in the pane: the line sets it after.
        top = ' '.join(shlex.quote(a) for a in [self.o.kovrelctl, 'top', '-i', suffix])
        with Pane(['sh', '-c', 'TERM=dumb %s; echo "status=$?"; sleep 60' % top],
                  80, 24, env=self.env) as pane:
            pane.shows('status=2')
            pane.shows("TERM is 'dumb'")
            if '\x1b' in pane.screen() or 'Events' in pane.screen():
                raise Failure('the view ran on a dumb terminal')
        with self.host(name, ['--demo']) as host:
            with self.pane(80, 24, suffix, None, LC_ALL='C') as pane:
                pane.shows('counting')
                pane.shows('-- Events ---')
                wait_for('a graph in ASCII', lambda: '#' in pane.screen(), 10, pane.screen)
                if any(ord(c) > 0x7E for c in pane.screen()):
                    raise Failure('not ASCII under LC_ALL=C:\n' + pane.screen())
                pane.type('q')
            host.stop()

    def recording(self):
        """top --db beside a recorder: the cycle's volume and the quota's
        share in a row of their own at 80x24 and 200x60, and graphs that
        start with the recorded seconds, keyed as such; a recording that
        cannot be read is said to be so, never shown as nothing used."""
        suffix, name = self.names()
        folder = tempfile.mkdtemp(prefix='kovrel-top-')
        db = os.path.join(folder, 'record.db')
        usage = [self.o.kovrelctl, 'usage', '-i', suffix, '--db', db]
        try:
            with self.host(name, ['--demo']) as host:
                recorder = subprocess.Popen(
                    [self.o.kovrelctl, 'record', '-i', suffix, '--db', db, '--every', '1'],
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                try:
                    wait_for('a recorded volume', lambda: re.search(
                        r'^  Cycle +[1-9][0-9.]* [kMG]B', subprocess.run(
                            usage, capture_output=True, text=True).stdout, re.M), 20)
                    for columns, rows in ((80, 24), (200, 60)):
                        with self.pane(columns, rows, suffix, None,
                                       ['--db', db, '--quota', '1G']) as pane:
                            pane.shows('Cycle since ')
                            shown = pane.rows()
                            at = next(i for i, row in enumerate(shown)
                                      if row.startswith(' Moved while watching'))
                            row = shown[at + 1]
                            if not re.match(r' Cycle since \d{4}-\d\d-\d\d: [1-9][0-9.]* [kM]B '
                                            r'of 1\.00 GB [0-9]+ %.* read \d\d:\d\d:\d\d$', row):
                                raise Failure('cycle row at %d: %r' % (columns, row))
                            if len(row) != columns - 1 or 'Events' not in shown[at + 2]:
                                raise Failure('cycle row at %d out of place:\n%s'
                                              % (columns, pane.screen()))
                            down = next(r for r in shown if r.startswith(' Down '))
                            # Seconds of recording: the older frames are gaps.
                            if not re.search(r'\u254c no data \u2592 recorded last [0-9hms ]+$',
                                             down) or \
                                    'graphs reach back' not in pane.screen():
                                raise Failure('graphs without the recording at %d:\n%s'
                                              % (columns, pane.screen()))
                            pane.type('q')
                    missing = os.path.join(folder, 'none.db')
                    with self.pane(80, 24, suffix, None, ['--db', missing]) as pane:
                        pane.shows('Cycle: recording unreadable:')
                        pane.shows('graphs start empty: recording unreadable:')
                        if 'Cycle since' in pane.screen() or ' 0 kB of' in pane.screen():
                            raise Failure('an unreadable recording shown as usage:\n'
                                          + pane.screen())
                        pane.type('q')
                finally:
                    recorder.terminate()
                    recorder.wait(10)
                host.stop()
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def view_pid(self, pane):
        """The program that draws (under Wine the launcher, which passes a
        SIGTERM on to Wine's process)."""
        program = os.path.basename(self.o.kovrelctl).encode()
        for pid in pane.descendants():
            try:
                with open('/proc/%d/cmdline' % pid, 'rb') as f:
                    if any(os.path.basename(a) == program for a in f.read().split(b'\0')):
                        return pid
            except FileNotFoundError:
                pass
        raise Failure('no %s under the pane' % program.decode())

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
    ('Ctrl+Z, SIGTSTP, fg and Ctrl+L', 'suspend_resume', 'native'),
    ('a live reply wait: clock, resize, host gone, q', 'live_wait', 'native'),
    ('no overlap at 40x16 and 80x24, a double-width name', 'layout_overlap', 'native'),
    ('TERM=dumb refused, ASCII under LC_ALL=C', 'refusals', 'native'),
    ('--db beside a recorder, and one that cannot be read', 'recording', 'native'),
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
    cases = Cases(options)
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
        remove_leftovers('top')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
