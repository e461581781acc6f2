"""A terminal, typed on through tmux: a Windows console, or a POSIX terminal
under a UTF-8 locale. The screen shows the characters that the block's ANSI
bytes stand for (Windows-1252 on POSIX), typed characters reach the block as
ANSI bytes, a wait says on the terminal that Ctrl+C breaks it off, and on
Windows Ctrl+C at the prompt has the system's effect. Pipes and files keep
the same texts as bytes (the last rows, and the report topic)."""
import re

from .shapes import Await, AwaitScreen, Companion, Host, Interrupt, Keys, Pause, Scenario
from .texts import (CANCELLED, PROMPT, QUIT, command_field, console, handled, relayed,
                    reply_field, sets)

UNENCODABLE = (b'The execution has been denied.',
               b'The command holds a character outside the ANSI code page.')
# Wine's terminal speaks UTF-8 only under a UTF-8 locale; the programs' ANSI
# code page stays 1252 under it.
TERMINAL = dict(stdin_mode='console', env={'LC_ALL': 'C.UTF-8'})
WAITING = 'Waiting for the reply; Ctrl+C breaks the wait off.'

# Wine's default Ctrl+C handler ends a process with 0; Windows ends it with
# STATUS_CONTROL_C_EXIT (0xC000013A).
WINE_CTRL_C_EXIT = 0


def scenarios():
    S = []
    add = S.append
    add(Scenario('console: block texts and replies show their characters',
                 **TERMINAL, stdout_mode='console', stdout=b'',
                 hosts=[Host(['--empty', '--reply', 'Gr\\xFC\\xDFe \\x80']
                             + sets(NetworkName='M\\xFCnchen \\xE4'))],
                 # A POSIX terminal echoes keys at once: QUIT waits for the reply.
                 stdin=[Keys('STAT\n'), Keys(':x\n'), Await('command :x'), Await('replied'),
                        Pause(), Keys('QUIT\n')],
                 screen='\nNetzname: München ä\n(.*\n)*Grüße €\n'))
    add(Scenario('console: typed characters reach the block as ANSI bytes', **TERMINAL,
                 hosts=[Host(['--empty'], command=command_field(b'Gr\xfc\xdfe \xe4\x80'))],
                 stdin=[Keys('Grüße ä€\n'), Await('command Gr\\xfc\\xdfe \\xe4\\x80'),
                        Keys('QUIT\n')],
                 stdout=console(b'ALL', relayed(), QUIT)))
    # Best fit would turn the fullwidth letters into "QUIT"; a "?" in place
    # of the macron letter would post a different command.
    add(Scenario('console: a character outside the ANSI code page is refused', **TERMINAL,
                 hosts=[Host(['--empty'], command=command_field(b'sent'))],
                 stdin=[Keys('x\u0101y\n'), Keys(':\u0101\n'), Keys('\uff31\uff35\uff29\uff34\n'),
                        Keys('sent\n'), Await('command sent'), Keys('QUIT\n')],
                 stdout=console(b'ALL', handled(*UNENCODABLE), handled(*UNENCODABLE),
                                handled(*UNENCODABLE), relayed(), QUIT)))
    # Output into a file is passed on only in full buffers, so the system's
    # end shows as a cut transcript; taken for the end of input, Ctrl+C
    # would end it as QUIT does, with the whole transcript. Three runs: the
    # end must not depend on which thread is first.
    for run in range(1, 4):
        add(Scenario('console: Ctrl+C at the prompt ends it as the system does (run %d)' % run,
                     **TERMINAL, platforms=('win32',), stdin=[Pause(1.0), Interrupt()],
                     stdout=console(b'NONE', PROMPT), ended_from_outside=True,
                     exit_code=WINE_CTRL_C_EXIT))
    # The diagnostic in the console's output code page (850 under de_DE):
    # Wine's German message for an invalid handle holds u-umlaut.
    add(Scenario('console: the diagnostic shows its characters', platforms=('win32',),
                 stdin_mode='console', env={'LC_ALL': 'de_DE.UTF-8'},
                 requires=('locale:de_DE.UTF-8',), stdin=[],
                 stdout=b'', stdout_mode='closed', stderr_mode='console', exit_code=1,
                 screen='Write error: [^\n]*ü'))
    add(Scenario('console: typed on, written into a file: the file keeps the bytes',
                 **TERMINAL, hosts=[Host(['--empty', '--reply', 'Gr\\xFC\\xDFe \\x80'])],
                 stdin=[Keys(':x\n'), Await('command :x'), Keys('QUIT\n')],
                 stdout=console(b'ALL', relayed(b'Gr\xfc\xdfe \x80'), QUIT)))
    # The wait's note goes to a terminal only, once, and on standard error.
    add(Scenario('console: a wait says once that Ctrl+C breaks it off', **TERMINAL,
                 hosts=[Host(['--empty', '--reply', 'late', '--reply-delay-ms', '1500'])],
                 stdin=[Keys(':x\n'), Await('command :x'), Await('replied'), Pause(),
                        Keys('QUIT\n')],
                 stdout=console(b'ALL', relayed(b'late'), QUIT), stderr_mode='console',
                 screen=':x\n%s\n(?![\s\S]*Waiting)' % re.escape(WAITING)))
    # A reply within the first poll interval is no wait worth a note.
    add(Scenario('console: a quick reply has no wait note', **TERMINAL,
                 hosts=[Host(['--empty', '--reply', 'quick'])],
                 stdin=[Keys(':x\n'), Await('command :x'), Await('replied'), Pause(),
                        Keys('QUIT\n')],
                 stdout=console(b'ALL', relayed(b'quick'), QUIT), stderr_mode='console',
                 screen=r'\A(?![\s\S]*Waiting)'))
    # While kovrelctl waits for a reply that never comes, the console's ":"
    # line waits 200 ms at most for its turn, unannounced, and goes all the
    # same; its own reply wait is announced, and Ctrl+C breaks it off.
    holder = Companion(['send', '-i', '{instance}', '--timeout', '5', ':x'], exit_code=6)
    add(Scenario('console: a held turn delays a ":" line 200 ms at most; Ctrl+C ends its wait',
                 **TERMINAL,
                 hosts=[Host(['--empty', '--no-reply'], command=command_field(b':y'))],
                 stdin=[holder, Await('command :x'), Keys(':y\n'), Await('command :y'),
                        AwaitScreen(WAITING), Interrupt(), Keys('QUIT\n')],
                 stdout=console(b'ALL', handled(*CANCELLED), QUIT), stderr_mode='console'))
    # The instance and the program's name come from the command line and the
    # file system in the locale's UTF-8 already; only block texts convert.
    add(Scenario('console: the instance shows as it was given', **TERMINAL,
                 platforms=('posix',), args=['{instance}\u00e4\u20ac'], stdout_mode='console',
                 stdout=b'', stdin=[Keys('QUIT\n')], screen='\nInstance   : \\S+ä€\n'))
    add(Scenario('console: no wait note into a file', **TERMINAL,
                 hosts=[Host(['--empty', '--reply', 'late', '--reply-delay-ms', '500'])],
                 stdin=[Keys(':x\n'), Await('command :x'), Await('replied'), Keys('QUIT\n')],
                 stdout=console(b'ALL', relayed(b'late'), QUIT)))
    add(Scenario('pipe: texts above 0x7F keep their bytes both ways',
                 hosts=[Host(['--empty', '--reply', 'Gr\\xFC\\xDFe \\x80'],
                             command=command_field(b':Gr\xfc\xdfe \xe4'),
                             reply=reply_field(b'Gr\xfc\xdfe \x80'))],
                 stdin=b':Gr\xfc\xdfe \xe4\nQUIT\n',
                 stdout=console(b'ALL', relayed(b'Gr\xfc\xdfe \x80'), QUIT)))
    return S
