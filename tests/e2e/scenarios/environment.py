"""What the system around the console can do to it: a reader of its output
that goes away in the middle, a FIFO under an object name, endless input,
signals sent by others."""
import signal

from .shapes import (Await, AwaitOutput, CloseOutput, Control, Host, Interrupt, Kill, Pause,
                     Scenario)
from .texts import (PROMPT, QUIT, TOO_LONG, WRITE_ERROR, command_field, console, handled,
                    relayed, reply_field, report, startup)


def scenarios():
    S = []
    add = S.append
    # A failed write is final: the console ends at once and nothing read
    # after it reaches the block. The long reply makes the first relay's
    # output overflow the buffer, so its write is the one that fails.
    long_reply = 'r' * 200
    for first, command in ((b'STAT', b''), (b':first', b':first')):
        add(Scenario('stdout reader gone after the start-up texts, then %s and more lines'
                     % first.decode(),
                     hosts=[Host(['--reply', long_reply], command=command_field(command))],
                     stdin=[CloseOutput(startup()),
                            first + b'\n' + b':next\nSTAT\n' * 20 + b'QUIT\n'],
                     stdout=startup(), exit_code=1, stderr=WRITE_ERROR))
    # Opening a FIFO for reading waits for a writer; a name that holds no
    # regular file is no object, and the local name is tried next.
    add(Scenario('FIFO at the global name, good local object: ALL', platforms=('posix',),
                 fifos=['Global\\BRAMLINK_IO{instance}'], hosts=[Host(local=True)],
                 stdin=b'QUIT\n', stdout=console(b'ALL', QUIT)))
    # A line costs the same memory however long it is.
    add(Scenario('/dev/zero as input under 256 MB of address space: still reading',
                 platforms=('posix',), stdin_mode='zero', address_space_mb=256,
                 killed_after=3.0, exit_code=-signal.SIGKILL,
                 stdout=console(b'NONE', PROMPT)))
    add(Scenario('a line of 100 MB refused under 64 MB of address space',
                 platforms=('posix',), stdin_mode='file', address_space_mb=64,
                 hosts=[Host(['--empty'], command=command_field(b''))],
                 stdin=b'x' * (100 << 20) + b'\nQUIT\n',
                 stdout=console(b'ALL', handled(*TOO_LONG), QUIT)))
    # A fault signal that no guarded read raised has its default effect; the
    # STAT first puts the guard in place. (A guarded fault in a fresh
    # console: the "shrunk to 0" rows.)
    for name in ('SIGBUS', 'SIGSEGV'):
        add(Scenario('%s sent to a console waiting for input ends it' % name,
                     platforms=('posix',), hosts=[Host(['--empty'])],
                     # The signal once the report is out as far as the
                     # buffer has passed it on, not after a guessed pause.
                     stdin=[b'STAT\n', AwaitOutput(b'Cell-ID : '), Kill(name), Pause(),
                            b'QUIT\n'],
                     exit_code=-getattr(signal, name),
                     stdout=console(b'ALL', handled(*report()), PROMPT)))
    # A shell starts a background job with SIGINT ignored; Ctrl+C meant for
    # the foreground must not break its wait.
    add(Scenario('started with SIGINT ignored: a wait goes on through SIGINT',
                 platforms=('posix',), sigint_ignored=True,
                 hosts=[Host(['--empty', '--no-reply'], command=command_field(b':wait'),
                             reply=reply_field(b'answer'))],
                 stdin=[b':wait\n', Await('command :wait'), Pause(), Interrupt(), Pause(),
                        Control('set Reply=answer'), b'QUIT\n'],
                 stdout=console(b'ALL', relayed(b'answer'), QUIT)))
    return S
