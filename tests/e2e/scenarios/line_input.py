"""The command loop and the line reader."""
from .shapes import Host, Scenario
from .texts import (DENIED_READ, DENIED_WRITE, EOF, QUIT, TOO_LONG, blank, command_field, console,
                    handled, relayed)


def scenarios():
    S = []
    add = S.append
    # The command loop and the line reader (no host: the refusals tell
    # STAT from a relayed line).
    add(Scenario('blank lines do nothing', stdin=b'\n \t\n\r\n\x00\n\x01\x1f \nQUIT\n',
                 stdout=console(b'NONE', blank(), blank(), blank(), blank(), blank(), QUIT)))
    add(Scenario('command words in any case; with blanks they are relayed',
                 stdin=b'STAT\nstat\nStAt\nSTAT \n QUIT\nquit ',
                 stdout=console(b'NONE', handled(*DENIED_READ), handled(*DENIED_READ),
                                handled(*DENIED_READ), handled(*DENIED_WRITE),
                                handled(*DENIED_WRITE), handled(*DENIED_WRITE), EOF)))
    for quit in (b'quit', b'Quit', b'qUIT'):
        add(Scenario('QUIT as %r ends the console' % quit.decode(), stdin=quit + b'\nSTAT\n',
                     stdout=console(b'NONE', QUIT)))
    add(Scenario('end of input without QUIT', stdin=b'STAT\n',
                 stdout=console(b'NONE', handled(*DENIED_READ), EOF)))
    add(Scenario('end of input: last line without a line end still handled',
                 stdin=b'\nstat', stdout=console(b'NONE', blank(), handled(*DENIED_READ), EOF)))
    add(Scenario('empty input', stdin=b'', stdout=console(b'NONE', EOF)))
    # The end of input as each kind of source reports it: a file has no more
    # bytes; a Windows pipe whose writer has closed fails the read with
    # ERROR_BROKEN_PIPE (Wine gives Unix pipes 0 bytes instead).
    for mode in ('file', 'windows-pipe'):
        add(Scenario('end of input from a %s: last line still handled' % mode,
                     stdin=b'\nstat', stdin_mode=mode,
                     stdout=console(b'NONE', blank(), handled(*DENIED_READ), EOF),
                     platforms=('win32',) if mode == 'windows-pipe' else ('posix', 'win32')))
    add(Scenario('Windows pipe: QUIT ends the console before the end of input',
                 stdin=b'STAT\r\nQUIT\r\nSTAT\r\n', stdin_mode='windows-pipe',
                 platforms=('win32',),
                 stdout=console(b'NONE', handled(*DENIED_READ), QUIT)))
    add(Scenario('QUIT without a line end', stdin=b'STAT\r\nQUIT',
                 stdout=console(b'NONE', handled(*DENIED_READ), QUIT)))
    add(Scenario('CR LF and LF line ends; a lone CR is dropped',
                 stdin=b'STAT\r\nST\rAT\n\r\rSTAT\r\r\nQUIT\r\n',
                 stdout=console(b'NONE', handled(*DENIED_READ), handled(*DENIED_READ),
                                handled(*DENIED_READ), QUIT)))
    add(Scenario('Ctrl+Z cuts the rest of its line', stdin=b'STAT\x1a junk QUIT\n\x1aQUIT\nQUIT\n',
                 stdout=console(b'NONE', handled(*DENIED_READ), blank(), QUIT)))
    huge_line = b'x' * (3 << 20)
    add(Scenario('an input line of megabytes is read whole and refused',
                 hosts=[Host(command=command_field(b'after'))],
                 stdin=huge_line + b'\r\n' + huge_line[:99] + b'x\nafter\nQUIT\n',
                 stdout=console(b'ALL', handled(*TOO_LONG), handled(*TOO_LONG), relayed(),
                                QUIT)))
    return S
