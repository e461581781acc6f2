"""Console streams that the system rejects: exit code 1 and a diagnostic."""
from .shapes import Host, Scenario
from .texts import PROMPT, WRITE_ERROR, command_field, console, sets


def scenarios():
    S = []
    add = S.append
    add(Scenario('stdout closed', stdin=b'QUIT\n', stdout=b'', stdout_mode='closed',
                 exit_code=1, stderr=WRITE_ERROR))
    add(Scenario('stdout to a pipe whose reader has gone', stdin=b'QUIT\n', stdout=b'',
                 stdout_mode='reader-gone', exit_code=1, stderr=WRITE_ERROR))
    add(Scenario('stdout reader gone with a host attached', stdin=b'STAT\nQUIT\n', stdout=b'',
                 hosts=[Host(['--empty'])], stdout_mode='reader-gone', exit_code=1,
                 stderr=WRITE_ERROR))
    # The diagnostic is in the OEM code page: Wine's German message for an
    # invalid handle holds u-umlaut, 0xFC in code page 1252 and 0x81 in 850.
    add(Scenario('diagnostic converted to the OEM code page', platforms=('win32',),
                 env={'LC_ALL': 'de_DE.UTF-8'}, requires=('locale:de_DE.UTF-8',),
                 stdin=b'QUIT\n', stdout=b'', stdout_mode='closed', exit_code=1,
                 stderr=rb'Write error: [^\r\n\xfc]*\x81[^\r\n\xfc]*\r\n'))
    # A descriptor the console opens must not become its standard input.
    # (The block below holds a line that would otherwise be relayed.)
    add(Scenario('stdin closed with a host attached', stdin_mode='closed',
                 hosts=[Host(['--empty'] + sets(Message='\\nPIN 1234\\n'),
                             command=command_field(b''))],
                 stdout=console(b'ALL', PROMPT), exit_code=1,
                 stderr=rb'Read error: [^\r\n]+\r\n', platforms=('posix',)))
    add(Scenario('no standard input handle', stdin_mode='none', platforms=('win32',),
                 stdout=console(b'NONE', PROMPT), exit_code=1,
                 stderr=rb'Read error: [^\r\n]+\r\n'))
    # POSIX only: with descriptors 1 and 2 both closed, Wine's loader takes
    # one of them for itself, and the program writes into that.
    add(Scenario('stdout and stderr closed: exit 1, the diagnostic goes nowhere',
                 stdin=b'QUIT\n', stdout=b'', stdout_mode='closed', stderr_mode='closed',
                 exit_code=1, platforms=('posix',)))
    return S
