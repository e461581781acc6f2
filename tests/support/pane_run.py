#!/usr/bin/env python3
"""Runs a program on the terminal it was started on and, once the program
has ended, writes its exit status (negative: the signal that ended it) to a
file, whole or not at all.

    pane_run.py STATUS_FILE STDOUT STDERR -- PROGRAM [ARGS...]

STDOUT and STDERR: "-" keeps the terminal, "closed" closes the descriptor,
anything else is a file to write.

A terminal test reads the status from this file, not from tmux: tmux 3.3
at times marks a pane dead without recording its program's status, and
under load records it late.
"""
import os
import signal
import sys


def start(command, outputs):
    pid = os.fork()
    if pid:
        return pid
    try:
        for descriptor, target in outputs:
            if target == 'closed':
                os.close(descriptor)
            elif target != '-':
                opened = os.open(target, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
                os.dup2(opened, descriptor)
                os.close(opened)
        # The program starts with the dispositions a shell would give it.
        for number in (signal.SIGINT, signal.SIGPIPE, signal.SIGXFSZ):
            signal.signal(number, signal.SIG_DFL)
        os.execvp(command[0], command)
    except OSError as error:
        try:
            os.write(2, ('pane_run: %s: %s\n' % (command[0], error.strerror)).encode())
        except OSError:
            pass  # standard error was closed on purpose
    os._exit(127)


def main():
    if len(sys.argv) < 6 or sys.argv[4] != '--':
        sys.stderr.write(__doc__)
        return 2
    status_path, stdout, stderr = sys.argv[1:4]
    # Ctrl+C typed on the terminal reaches its whole process group. The
    # program takes it; this process lives on to write the status.
    signal.signal(signal.SIGINT, lambda *_: None)
    pid = start(sys.argv[5:], ((1, stdout), (2, stderr)))
    _, status = os.waitpid(pid, 0)
    with open(status_path + '.part', 'w') as f:
        f.write('%d\n' % os.waitstatus_to_exitcode(status))
    os.rename(status_path + '.part', status_path)
    return 0


if __name__ == '__main__':
    sys.exit(main())
