#!/usr/bin/env python3
"""How `kovrelctl serve` reaches kovrelctl-serve, the program that serves:
beside kovrelctl or in lib/kovrel next to its folder, found from kovrelctl's
own file and never through PATH; a missing or unrunnable one is one line on
stderr and exit 1, while serve's command line is still checked by kovrelctl
alone. A web configuration with TLS or users takes the same process on to
kovrelctl-serve-tls, found beside kovrelctl-serve by the same rule. Each case
lays out a tree of its own in a temporary folder."""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile


class Failed(Exception):
    pass


def expect(condition, what):
    if not condition:
        raise Failed(what)


def install(source, target, mode=0o755):
    os.makedirs(os.path.dirname(target), exist_ok=True)
    shutil.copyfile(source, target)
    os.chmod(target, mode)


def run(argv, env=None):
    return subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=60, env=env)


# A bcrypt hash (of "secret", at the lowest cost): a configuration with a user.
USERS = 'basic_auth_users:\n  prometheus: $2y$04$abcdefghijklmnopqrstuu2r9OfJnfCsdneAXAGHnS4UpFFP8WIrW\n'


def web_config(root, text):
    path = os.path.join(root, 'web.yml')
    with open(path, 'w') as f:
        f.write(text)
    return ['--web.config.file', path]


def expect_no_start(kovrelctl, path, reason, env=None, more=()):
    got = run([kovrelctl, 'serve', '--listen', '127.0.0.1:0'] + list(more), env)
    wanted = 'kovrelctl: cannot start serve: %s: %s\n' % (path, reason)
    expect(got.returncode == 1 and got.stderr.decode() == wanted,
           'exit %d, %r; wanted exit 1, %r' % (got.returncode, got.stderr, wanted))


def expect_serves(kovrelctl, sibling, more=()):
    """Serves from the process that was started, now running the sibling."""
    proc = subprocess.Popen([kovrelctl, 'serve', '--listen', '127.0.0.1:0'] + list(more),
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    try:
        line = proc.stderr.readline().decode()
        expect(re.fullmatch(r'kovrelctl: serving http://127\.0\.0\.1:\d+/metrics\n', line),
               'serve did not start: %r' % line)
        running = os.readlink('/proc/%d/exe' % proc.pid)
        expect(os.path.samefile(running, sibling),
               'process %d runs %s, not %s' % (proc.pid, running, sibling))
        proc.send_signal(signal.SIGTERM)
        code = proc.wait(10)
        expect(code == 0, 'SIGTERM ended it with %d' % code)
    finally:
        proc.kill()
        proc.wait()


def case_missing(o, root):
    kovrelctl = os.path.join(root, 'bin', 'kovrelctl')
    install(o.kovrelctl, kovrelctl)
    # The command line is kovrelctl's to check, with or without the sibling.
    got = run([kovrelctl, 'serve', '--help'])
    expect(got.returncode == 0 and b'--web.config.file' in got.stdout,
           'serve --help: exit %d, %r' % (got.returncode, got.stderr))
    got = run([kovrelctl, 'serve', '--max-connections', '0'])
    expect(got.returncode == 2 and got.stderr.startswith(b'kovrelctl: --max-connections: '),
           'bad option: exit %d, %r' % (got.returncode, got.stderr))
    # A kovrelctl-serve on PATH is not ours: it must never run.
    elsewhere = os.path.join(root, 'elsewhere')
    marker = os.path.join(root, 'ran')
    os.makedirs(elsewhere)
    with open(os.path.join(elsewhere, 'kovrelctl-serve'), 'w') as script:
        script.write('#!/bin/sh\ntouch %s\n' % marker)
    os.chmod(os.path.join(elsewhere, 'kovrelctl-serve'), 0o755)
    env = dict(os.environ, PATH=elsewhere + os.pathsep + os.environ.get('PATH', ''))
    expect_no_start(kovrelctl, os.path.join(root, 'lib', 'kovrel', 'kovrelctl-serve'),
                    'No such file or directory', env)
    expect(not os.path.exists(marker), 'a kovrelctl-serve from PATH ran')


def case_not_runnable(o, root):
    kovrelctl = os.path.join(root, 'bin', 'kovrelctl')
    install(o.kovrelctl, kovrelctl)
    # Beside kovrelctl but not executable: reported, not passed by for the
    # good one further on.
    install(o.sibling, os.path.join(root, 'bin', 'kovrelctl-serve'), 0o644)
    install(o.sibling, os.path.join(root, 'lib', 'kovrel', 'kovrelctl-serve'))
    expect_no_start(kovrelctl, os.path.join(root, 'bin', 'kovrelctl-serve'),
                    'Permission denied')


def case_installed(o, root):
    kovrelctl = os.path.join(root, 'bin', 'kovrelctl')
    install(o.kovrelctl, kovrelctl)
    sibling = os.path.join(root, 'lib', 'kovrel', 'kovrelctl-serve')
    install(o.sibling, sibling)
    expect_serves(kovrelctl, sibling)
    # Started through a link elsewhere: kovrelctl's own file decides.
    os.makedirs(os.path.join(root, 'links'))
    link = os.path.join(root, 'links', 'kovrelctl')
    os.symlink(kovrelctl, link)
    expect_serves(link, sibling)


def case_tls_and_users(o, root):
    kovrelctl = os.path.join(root, 'bin', 'kovrelctl')
    install(o.kovrelctl, kovrelctl)
    folder = os.path.join(root, 'lib', 'kovrel')
    install(o.sibling, os.path.join(folder, 'kovrelctl-serve'))
    tls = os.path.join(folder, 'kovrelctl-serve-tls')
    # Without it: named where it belongs, beside kovrelctl-serve.
    users = web_config(root, USERS)
    expect_no_start(kovrelctl, tls, 'No such file or directory', more=users)
    # A copy on PATH is not taken either.
    env = dict(os.environ, PATH=root + os.pathsep + os.environ.get('PATH', ''))
    install(o.tls_sibling, os.path.join(root, 'kovrelctl-serve-tls'))
    expect_no_start(kovrelctl, tls, 'No such file or directory', env, more=users)
    install(o.tls_sibling, tls)
    expect_serves(kovrelctl, tls, users)
    # Neither TLS nor users: the plain program serves on its own.
    expect_serves(kovrelctl, os.path.join(folder, 'kovrelctl-serve'),
                  web_config(root, '# nothing asked for\n'))


def case_beside(o, root):
    kovrelctl = os.path.join(root, 'kovrelctl')
    install(o.kovrelctl, kovrelctl)
    sibling = os.path.join(root, 'kovrelctl-serve')
    install(o.sibling, sibling)
    expect_serves(kovrelctl, sibling)
    install(o.tls_sibling, os.path.join(root, 'kovrelctl-serve-tls'))
    expect_serves(kovrelctl, os.path.join(root, 'kovrelctl-serve-tls'),
                  web_config(root, USERS))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--kovrelctl', required=True)
    parser.add_argument('--sibling', required=True, help='kovrelctl-serve')
    parser.add_argument('--tls-sibling', required=True, help='kovrelctl-serve-tls')
    o = parser.parse_args()
    cases = [('no sibling: one line, exit 1; --help and usage errors still answered',
              case_missing),
             ('a sibling that cannot run is reported', case_not_runnable),
             ('installed layout (bin, lib/kovrel), also through a link', case_installed),
             ('TLS or users: on to kovrelctl-serve-tls beside it; missing, one line, exit 1',
              case_tls_and_users),
             ('beside kovrelctl, as in the build tree', case_beside)]
    failures = 0
    for title, case in cases:
        root = tempfile.mkdtemp(prefix='kovrel-serve-program.')
        try:
            case(o, root)
            print('ok   %s' % title)
        except (Failed, OSError, subprocess.SubprocessError) as error:
            failures += 1
            print('FAIL %s\n     %s' % (title, error))
        finally:
            shutil.rmtree(root, ignore_errors=True)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
