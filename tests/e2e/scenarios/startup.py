"""Start-up: arguments, the instance name and the attachment with its access mode."""
from .shapes import Host, Scenario
from .texts import (DENIED_READ, DENIED_WRITE, QUIT, READ_ONLY, command_field, console, handled,
                    relayed, reply_field, report, sets)


def scenarios():
    S = []
    add = S.append
    add(Scenario('no host: NONE, QUIT alone', args=['{instance}'],
                 stdin=b'QUIT\n', stdout=console(b'NONE', QUIT)))
    add(Scenario('no host: STAT and relayed lines refused', stdin=b'STAT\nhello\n:wait\nQUIT\n',
                 stdout=console(b'NONE', handled(*DENIED_READ), handled(*DENIED_WRITE),
                                handled(*DENIED_WRITE), QUIT)))
    # The one argument stays the instance; the hint is for a user who took it
    # for an option, and goes to stderr only.
    add(Scenario('option-like argument, no instance: the output as ever, one hint on stderr',
                 args=['--help'], stdin=b'QUIT\n',
                 stdout=console(b'NONE', QUIT, instance=b'--help'),
                 stderr=rb'kovrel(\.exe)?: "--help" was taken as the instance suffix[^\r\n]*'
                        rb'man kovrel[^\r\n]*\r\n'))
    # With 2>&1 the hint waits until standard output is all out: it never
    # lands inside one of its lines (they reach the pipe in 128-byte blocks).
    add(Scenario('option-like argument, stderr into stdout: the hint after the last byte',
                 args=['--help'], stdin=b'STAT\nhello\nQUIT\n', stderr_mode='stdout',
                 stdout=console(b'NONE', handled(*DENIED_READ), handled(*DENIED_WRITE), QUIT,
                                instance=b'--help')
                 + b'{program}: "--help" was taken as the instance suffix, the only argument; '
                   b'the manual is "man kovrel" (Windows: README.md beside the program)\r\n'))
    add(Scenario('option-like argument naming an instance: no hint', args=['-{instance}'],
                 hosts=[Host(suffix='-{instance}')], stdin=b'QUIT\n',
                 stdout=console(b'ALL', QUIT, instance=b'-{instance}')))
    add(Scenario('no argument: empty instance', args=[], stdin=b'QUIT\n',
                 stdout=console(b'NONE', QUIT, instance=b''),
                 requires=('no-default-instance',)))
    add(Scenario('blank-only argument: empty instance', args=[' \t '], stdin=b'QUIT\n',
                 stdout=console(b'NONE', QUIT, instance=b''),
                 requires=('no-default-instance',)))
    add(Scenario('suffix trimmed of outer blanks', args=[' {instance}\t'],
                 hosts=[Host()], stdin=b'QUIT\n', stdout=console(b'ALL', QUIT)))
    add(Scenario('suffix keeps its inner blank; extra arguments ignored',
                 args=['\t{instance} b ', 'extra', 'QUIT'],
                 hosts=[Host(suffix='{instance} b')], stdin=b'QUIT\n',
                 stdout=console(b'ALL', QUIT, instance=b'{instance} b')))
    add(Scenario('local name only: ALL', hosts=[Host(local=True)], stdin=b'QUIT\n',
                 stdout=console(b'ALL', QUIT)))
    add(Scenario('global name wins over local', stdin=b'STAT\nabc\nQUIT\n',
                 hosts=[Host(['--empty'] + sets(StructLength=1),
                             command=command_field(b'abc')),
                        Host(['--empty'] + sets(StructLength=2), local=True,
                             command=command_field(b''))],
                 stdout=console(b'ALL', handled(*report(length=b'1')), relayed(), QUIT)))
    # Windows rounds a page-file mapping up to whole pages; a file-backed one
    # keeps the file's size.
    add(Scenario('object smaller than 984 bytes: NONE',
                 hosts=[Host(['--size', '983'], win32=['--file', '{workdir}\\small{instance}'])],
                 stdin=b'STAT\nQUIT\n', stdout=console(b'NONE', handled(*DENIED_READ), QUIT)))
    # Another user's object could be a plant that collects our commands.
    add(Scenario('object owned by another user: NONE',
                 hosts=[Host(['--permissions', '0666'], run_as='nobody')],
                 stdin=b'STAT\nQUIT\n', stdout=console(b'NONE', handled(*DENIED_READ), QUIT),
                 platforms=('posix',)))
    add(Scenario('READ: report runs, relay refused, block untouched', run_as='nobody',
                 hosts=[Host(['--empty'] + sets(StructLength=7, Command='keep', Reply='old'),
                             command=command_field(b'keep'), reply=reply_field(b'old'),
                             **READ_ONLY)],
                 stdin=b'STAT\nabc\n:x\nQUIT\n',
                 stdout=console(b'READ', handled(*report(length=b'7')),
                                handled(*DENIED_WRITE), handled(*DENIED_WRITE), QUIT)))
    add(Scenario('global READ wins over local ALL', run_as='nobody',
                 hosts=[Host(['--empty'] + sets(StructLength=1), **READ_ONLY),
                        Host(['--empty'] + sets(StructLength=2), local=True,
                             posix=['--permissions', '0666'], command=command_field(b''))],
                 stdin=b'STAT\nabc\nQUIT\n',
                 stdout=console(b'READ', handled(*report(length=b'1')),
                                handled(*DENIED_WRITE), QUIT)))
    add(Scenario('WRITE: the ALL_ACCESS open refused', platforms=('win32',),
                 hosts=[Host(['--empty'], win32=['--sddl', 'D:(A;;0x7;;;WD)'],
                             command=command_field(b'abc'))],
                 stdin=b'STAT\nabc\nQUIT\n',
                 stdout=console(b'WRITE', handled(*report()), relayed(), QUIT)))
    add(Scenario('no right granted: NONE', platforms=('win32',),
                 hosts=[Host(['--empty'], win32=['--sddl', 'D:'])], stdin=b'STAT\nQUIT\n',
                 stdout=console(b'NONE', handled(*DENIED_READ), QUIT)))
    # An instance argument of any size and any bytes.
    long_suffix = '{instance}' + 'k' * 4000
    add(Scenario('instance argument of kilobytes: shown whole, no object',
                 args=[long_suffix], stdin=b'STAT\nQUIT\n',
                 stdout=console(b'NONE', handled(*DENIED_READ), QUIT,
                                instance=long_suffix.encode())))
    # Control and non-ASCII bytes inside the suffix are part of the name and
    # are printed unchanged. (On Windows 0x01 separates arguments.)
    odd_suffix = '{instance}\x01\x7f\u00e9'
    add(Scenario('control and non-ASCII bytes in the instance', platforms=('posix',),
                 args=[' ' + odd_suffix + '\t'], hosts=[Host(suffix=odd_suffix)],
                 stdin=b'QUIT\n', stdout=console(b'ALL', QUIT, instance=odd_suffix.encode())))
    return S
