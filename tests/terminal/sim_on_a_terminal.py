#!/usr/bin/env python3
"""bramlink-sim with a terminal as its standard output, driven through tmux:
it says it is ready with the name, shows each command and reply and each
answer to a control line in short lines, and says it stopped, without the
block's hex. Through pipes its lines are the test protocol (the end-to-end
tests and sim_host.py hold it to that).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from terminal_pane import Failure, Pane, wait_for  # noqa: E402


def wait_for_screen(console, pattern, timeout=20.0):
    """The whole transcript once it matches `pattern`."""
    return wait_for('%r on the screen' % pattern,
                    lambda: re.search(pattern, console.screen(history=True)) and console.last,
                    timeout, console.screen)


def await_ready(console, launcher, name):
    if launcher:
        console.await_raw_keys(30)
    wait_for_screen(console, r'ready: %s\n' % re.escape(name), 30)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--host', required=True, help='bramlink-sim')
    parser.add_argument('--kovrel', required=True)
    parser.add_argument('--launcher', default='', help='a command before each program (Wine)')
    args = parser.parse_args()
    if not shutil.which('tmux'):
        print('tmux is missing')
        return 1 if os.environ.get('CI') == 'true' else 77
    launcher = args.launcher.split()
    suffix = 'simtty%d' % os.getpid()
    name = 'Global\\BRAMLINK_IO' + suffix
    console = Pane(launcher + [args.host, '--demo', '--name', name],
                   env=dict(os.environ, LC_ALL='C.UTF-8'))
    try:
        await_ready(console, launcher, name)
        session = subprocess.run(launcher + [args.kovrel, suffix],
                                 input=b':status\n:Caf\xe9\nQUIT\n', capture_output=True,
                                 timeout=30)
        if b'Online on Demo Mobile' not in session.stdout:
            raise Failure('the console got no reply: %r' % session.stdout[-300:])
        wait_for_screen(console, r'command: :status\nreply: Online on Demo Mobile for [^\n]*\n')
        # The block's bytes as the characters they stand for.
        wait_for_screen(console, r'command: :Café\nreply: Unknown command: :Café\n')
        console.type('set ProcessCounter=7\nbogus\n')
        wait_for_screen(console, r'\nok\n')
        wait_for_screen(console, r'\nerror: [^\n]+\n')
        subprocess.run(launcher + [args.kovrel, suffix], input=b':help\nQUIT\n',
                       capture_output=True, timeout=30)
        # A reply of several lines: one line each, under the first.
        wait_for_screen(console, r'command: :help\nreply: Demo commands:\n +:help +this list\n')
        console.type('stop\n')
        screen = wait_for_screen(console, r'stopped; %s removed\n' % re.escape(name))
        code = console.wait(30)
        if code != 0:
            raise Failure('bramlink-sim ended with %r' % code)
        if re.search(r'[0-9a-f]{64}', screen):
            raise Failure('the screen shows the block as hex:\n' + screen.rstrip())
    except Failure as failure:
        print('FAIL %s' % failure)
        return 1
    finally:
        console.close()
    print('ok   bramlink-sim on a terminal')
    return closed_terminal(args, launcher, name)


def closed_terminal(args, launcher, name):
    """A terminal closed under the host (SIGHUP) ends it as `stop` does: the
    name is free for the next host."""
    console = Pane(launcher + [args.host, '--demo', '--name', name],
                   env=dict(os.environ, LC_ALL='C.UTF-8'))
    try:
        await_ready(console, launcher, name)
    except Failure as failure:
        console.close()
        print('FAIL %s' % failure)
        return 1
    console.close()
    try:
        wait_for('the name free after the terminal closed', lambda: subprocess.run(
            launcher + [args.host, '--name', name], input=b'stop\n', capture_output=True,
            timeout=30).returncode == 0, 10.0, interval=0.2)
    except Failure as failure:
        print('FAIL %s' % failure)
        return 1
    print('ok   bramlink-sim: a closed terminal frees the name')
    return 0


if __name__ == '__main__':
    sys.exit(main())
