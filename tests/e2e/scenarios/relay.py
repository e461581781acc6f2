"""The command relay."""
from .shapes import Await, Control, Host, Interrupt, Pause, Scenario
from .texts import (CANCELLED, CRLF, FAILED_WRITE, HAS_NUL, PROMPT, QUIT, TOO_LONG, ZERO_REPLY,
                    command_field, console, handled, relayed, reply_field, sets)


def scenarios():
    S = []
    add = S.append
    add(Scenario('relay: three letters, Reply cleared, bytes behind the NUL kept',
                 hosts=[Host(['--empty'] + sets(Command='ZZZZZZZZZZZZ', Reply='stale'),
                             command=command_field(b'abc\0ZZZZZZZZ'), reply=ZERO_REPLY)],
                 stdin=b'abc\nQUIT\n',
                 stdout=console(b'ALL', PROMPT + CRLF + CRLF + CRLF, QUIT)))
    line99 = b''.join(b'%d' % (i % 10) for i in range(99))
    add(Scenario('relay: 99 bytes fit; 100 and several hundred refused',
                 hosts=[Host(['--fill', '58'] + sets(ProcessCounter='0x11223344'),
                             command=line99 + b'\0', block={120: bytes.fromhex('44332211')})],
                 stdin=line99 + b'\n' + b'y' * 100 + b'\n' + b'z' * 700 + b'\nQUIT\n',
                 stdout=console(b'ALL', relayed(), handled(*TOO_LONG), handled(*TOO_LONG),
                                QUIT)))
    add(Scenario('relay: lines holding NUL refused, block untouched',
                 hosts=[Host(['--empty'] + sets(Command='keep', Reply='old'),
                             command=command_field(b'keep'), reply=reply_field(b'old'))],
                 stdin=b'a\0b\nSTAT\0\n:\0\nQUIT\n',
                 stdout=console(b'ALL', handled(*HAS_NUL), handled(*HAS_NUL),
                                handled(*HAS_NUL), QUIT)))
    add(Scenario('relay: short command over a longer one',
                 hosts=[Host(['--empty'], command=command_field(b'xy\x003456789'))],
                 stdin=b'0123456789\nxy\nQUIT\n',
                 stdout=console(b'ALL', relayed(), relayed(), QUIT)))
    add(Scenario('relay: ":" alone waits; the reply is cleared for the next line',
                 hosts=[Host(['--empty', '--reply', 'done'], command=command_field(b'next'),
                             reply=ZERO_REPLY)],
                 stdin=b':\nnext\nQUIT\n',
                 stdout=console(b'ALL', relayed(b'done'), relayed(), QUIT)))
    add(Scenario('relay: a colon not first does not wait',
                 hosts=[Host(['--empty'], command=command_field(b'a:b'), reply=ZERO_REPLY)],
                 stdin=b' :x\na:b\nQUIT\n',
                 stdout=console(b'ALL', relayed(), relayed(), QUIT)))
    add(Scenario('relay: " :x" reaches Command with its blank',
                 hosts=[Host(['--empty'], command=command_field(b' :x'), reply=ZERO_REPLY)],
                 stdin=b' :x\nQUIT\n', stdout=console(b'ALL', relayed(), QUIT)))
    add(Scenario('relay: "STAT " and " QUIT" are relayed',
                 hosts=[Host(['--empty'], command=command_field(b' QUIT'))],
                 stdin=[b'STAT \n', Await('command STAT '), b' QUIT\n', Await('command  QUIT'),
                        b'QUIT\n'],
                 stdout=console(b'ALL', relayed(), relayed(), QUIT)))
    add(Scenario('relay: a reply 350 ms late is still printed',
                 hosts=[Host(['--empty', '--reply', 'late answer', '--reply-delay-ms', '350'],
                             command=command_field(b':slow'),
                             reply=reply_field(b'late answer'))],
                 stdin=b':slow\nQUIT\n',
                 stdout=console(b'ALL', relayed(b'late answer'), QUIT)))
    full_reply = b''.join(b'%03d|' % i for i in range(150))
    add(Scenario('relay: a 600-byte reply without NUL printed whole',
                 hosts=[Host(['--empty', '--reply', full_reply.decode()],
                             reply=full_reply)],
                 stdin=b':full\nQUIT\n',
                 stdout=console(b'ALL', relayed(full_reply), QUIT)))
    add(Scenario('relay: a reply with line ends printed with them',
                 hosts=[Host(['--empty', '--reply', 'one\\r\\ntwo\\nthree\\xE4'])],
                 stdin=b':lines\nQUIT\n',
                 stdout=console(b'ALL', relayed(b'one\r\ntwo\nthree\xe4'), QUIT)))
    add(Scenario('relay: object shrunk to 0 under the console', platforms=('posix',),
                 hosts=[Host(['--empty'], gone=True)],
                 stdin=[b'mark\n', Await('command mark'), Pause(), Control('shrink 0'),
                        b'abc\n:x\nQUIT\n'],
                 stdout=console(b'ALL', relayed(), handled(*FAILED_WRITE),
                                handled(*FAILED_WRITE), QUIT)))
    add(Scenario('relay: Ctrl+C ends a wait; the console goes on', platforms=('posix',),
                 hosts=[Host(['--empty', '--no-reply'], command=command_field(b'after'),
                             reply=ZERO_REPLY)],
                 stdin=[b':never\n', Await('command :never'), Pause(), Interrupt(),
                        b'after\nQUIT\n'],
                 stdout=console(b'ALL', handled(*CANCELLED), relayed(), QUIT)))
    # On Windows Ctrl+C is a key on the console, not a signal; the wait has
    # installed its handler once Command is written, so the pause is ample.
    add(Scenario('relay: Ctrl+C typed on the console ends a wait', platforms=('win32',),
                 stdin_mode='console',
                 hosts=[Host(['--empty', '--no-reply'], command=command_field(b'after'),
                             reply=ZERO_REPLY)],
                 stdin=[b':never\n', Await('command :never'), Pause(1.0), Interrupt(),
                        b'after\n', Await('command after'), b'QUIT\n'],
                 stdout=console(b'ALL', handled(*CANCELLED), relayed(), QUIT)))
    # A host that guards its single instance with flock on its object: no
    # concern of Kovrel's turns.
    add(Scenario('relay: a host flocking its object does not hold the relay up',
                 platforms=('posix',),
                 hosts=[Host(['--empty', '--flock', '--reply', 'done'],
                             command=command_field(b'plain'), reply=ZERO_REPLY)],
                 stdin=b':x\nplain\nQUIT\n',
                 stdout=console(b'ALL', relayed(b'done'), relayed(), QUIT)))
    add(Scenario('relay: object shrunk to 300 bytes during a wait', platforms=('posix',),
                 hosts=[Host(['--empty', '--no-reply'], gone=True)],
                 stdin=[b':x\n', Await('command :x'), Control('shrink 300'), b'QUIT\n'],
                 stdout=console(b'ALL', handled(*FAILED_WRITE), QUIT)))
    return S
