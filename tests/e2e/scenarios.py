"""The end-to-end scenario table: every case the console is run through, with
the exact bytes it must print. run_scenarios.py runs it natively and under
Wine alike.

Placeholders, replaced by the runner in arguments, stdin, host options and
expected bytes:
  {instance}  the scenario's own instance suffix (unique per run and case)
  {program}   the file name the usage line shows (kovrel / kovrel.exe)
  {workdir}   a directory of the run for files the hosts make, in the form
              the programs take (under Wine: Z:\\...)
"""
from dataclasses import dataclass, field
from typing import List, Optional, Tuple, Union

# --- the shapes of a scenario ------------------------------------------------

COMMAND_OFFSET, COMMAND_SIZE = 20, 100
REPLY_OFFSET, REPLY_SIZE = 384, 600


@dataclass
class Host:
    """One stand-in host process and what its block must hold at the end."""
    options: List[str] = field(default_factory=list)
    local: bool = False          # "BRAMLINK_IO..." instead of "Global\\BRAMLINK_IO..."
    suffix: str = '{instance}'   # the object's suffix
    posix: List[str] = field(default_factory=list)   # extra options per platform
    win32: List[str] = field(default_factory=list)
    run_as: Optional[str] = None  # POSIX: start the host as this user
    command: Optional[bytes] = None  # all 100 bytes of Command at the end
    reply: Optional[bytes] = None    # all 600 bytes of Reply at the end
    block: dict = field(default_factory=dict)  # offset: bytes expected there
    gone: bool = False           # the block was shrunk away: no final block


@dataclass
class Await:
    """Staged input: wait for an event line of a host (e.g. 'command mark')."""
    event: str
    host: int = 0


@dataclass
class Control:
    """Staged input: send a control line to a host and wait for its 'ok'."""
    line: str
    host: int = 0


@dataclass
class Pause:
    """Staged input: let the console reach its next blocking call."""
    seconds: float = 0.2


@dataclass
class Interrupt:
    """Staged input: Ctrl+C (SIGINT) to the console."""


Step = Union[bytes, Await, Control, Pause, Interrupt]


@dataclass
class Scenario:
    name: str
    stdout: bytes
    stdin: Union[bytes, List[Step]] = b''
    args: list = field(default_factory=lambda: ['{instance}'])
    hosts: List[Host] = field(default_factory=list)
    exit_code: int = 0
    stderr: Optional[bytes] = None   # regex over all of stderr; None: empty
    env: dict = field(default_factory=dict)
    run_as: Optional[str] = None     # POSIX: run the console as this user
    platforms: Tuple[str, ...] = ('posix', 'win32')
    # 'pipe': staged through a pipe; 'file': stdin (bytes) from a regular
    # file; 'closed': no descriptor 0 (POSIX). Windows only: 'windows-pipe',
    # a pipe of CreatePipe whose writer closes at the end (ReadFile then
    # fails with ERROR_BROKEN_PIPE); 'none': no standard input handle;
    # 'console': a terminal, typed on through tmux (Interrupt is Ctrl+C).
    stdin_mode: str = 'pipe'
    stdout_mode: str = 'pipe'        # 'pipe' | 'closed' | 'reader-gone'
    stderr_mode: str = 'pipe'        # 'pipe' | 'closed'
    # Windows: the exact command line, program token included, instead of
    # args (Wine would re-quote argv).
    command_line: Optional[bytes] = None
    requires: Tuple[str, ...] = ()   # 'locale:NAME', 'no-default-instance'


# --- expected console texts --------------------------------------------------

CRLF = b'\r\n'
PROMPT = b'> '


def lines(*texts):
    return b''.join(t + CRLF for t in texts)


def startup():
    return lines(
        b'Kovrel 1.4.5c [Bramlink 4.5 release (09.10.2008)]',
        b'A console for the Bramlink connection manager, by the Kovrel developers.',
        b'',
        b'(compatible with Bramlink 4.1 to 4.5)',
        b'',
        b'Usage:',
        b'> {program} [INSTANCE]',
        b'')


def attached(mode, instance=b'{instance}'):
    stat = [b'  STAT - print connection statistics'] if mode != b'NONE' else []
    return lines(b'', b'Instance   : ' + instance, b'Access Mode: ' + mode, b'',
                 b'Commands available:', b'  QUIT - close application', *stat, b'')


def blank():
    """A blank line: the empty line after reading, nothing more."""
    return PROMPT + CRLF


def handled(*output):
    """STAT, QUIT or a relayed line: empty line, its output, empty line."""
    return PROMPT + CRLF + lines(*output) + CRLF


QUIT = handled()
EOF = PROMPT  # the prompt whose read found the end of input


def relayed(reply=b''):
    """A relayed line: the reply line (empty unless the host answered)."""
    return handled(reply)


def console(mode, *passes, instance=b'{instance}'):
    return startup() + attached(mode, instance) + b''.join(passes)


DENIED_READ = (b'The execution has been denied.', b'You do not have READ access.')
DENIED_WRITE = (b'The execution has been denied.', b'You do not have WRITE access.')
TOO_LONG = (b'The execution has been denied.', b'The command is longer than 99 bytes.')
HAS_NUL = (b'The execution has been denied.', b'The command contains a NUL byte.')
FAILED_READ = (b'An error has occurred.', b'Probably you do not have READ access.')
FAILED_WRITE = (b'An error has occurred.', b'Probably you do not have WRITE access.')
CANCELLED = (b'The wait for the reply has been cancelled.',)


def report(length=b'0', version=b'0', program=b'0.0', counter=b'0',
           volume=b'0', minutes=b'0', online=b'0', offline=b'0',
           up=b'0', down=b'0', mode=b'0 (unknown)', signal=b'0 = 0% = 0',
           network=b'', plmn=b'', lac=b'', cell=b'',
           message=b'', mini=b'', error=b''):
    """The 25 report lines from the texts each value must show."""
    return (
        b'Laenge der Struktur: ' + length,
        b'Strukturversion    : ' + version,
        b'Programmversion    : ' + program,
        b'Prozesszaehler     : ' + counter,
        b'',
        b'Summiertes Datenvolumen: ' + volume + b' kBytes',
        b'Summierte Onlinezeit   : ' + minutes + b' Minuten',
        b'',
        b'Aktuelle Onlinezeit        : ' + online + b' Sekunden',
        b'Aktuelle/Letzte Offlinezeit: ' + offline + b' Sekunden',
        b'',
        b'Upspeed  : ' + up + b' kBytes/s',
        b'Downspeed: ' + down + b' kBytes/s',
        b'',
        b'Betriebsart  : ' + mode,
        b'Signalstaerke: ' + signal + b' DBM',
        b'',
        b'Netzname: ' + network,
        b'PLMN    : ' + plmn,
        b'LAC     : ' + lac,
        b'Cell-ID : ' + cell,
        b'',
        b'Meldung      : ' + message,
        b'Mini-Meldung : ' + mini,
        b'Fehlermeldung: ' + error,
    )


# --- host set-ups ------------------------------------------------------------

def sets(**values):
    """Host options that set block fields, in the order given."""
    options = []
    for name, value in values.items():
        options += ['--set', '%s=%s' % (name, value)]
    return options


def field_bytes(data, size):
    """A whole field: the given leading bytes, zeros behind them."""
    assert len(data) <= size
    return data + bytes(size - len(data))


ZERO_REPLY = bytes(REPLY_SIZE)


def reply_field(text):
    return field_bytes(text, REPLY_SIZE)


def command_field(data):
    return field_bytes(data, COMMAND_SIZE)


# --- the golden transcript ---------------------------------------------------
# Written out byte for byte: the helpers above are checked against it
# (check_table), and the console against both.

GOLDEN_HOST = ['--empty'] + sets(
    StructLength=984, StructVersion=3, ProgramVersion='0x0405',
    ProcessCounter=17, TotalVolumeKB=123456, TotalOnlineMinutes=789,
    OnlineSeconds=3600, OfflineSeconds=42, UpSpeed=1500, DownSpeed=123456,
    NetworkMode=2, SignalStrength=21, SignalPercent=67, SignalDbm=-73,
    NetworkName='Funknetz Nord', Plmn='26203', Lac='1A2B', CellId='0C3D4',
    Message='Verbunden', MiniMessage='online', ErrorMessage='')

GOLDEN_STDOUT = (
    b'Kovrel 1.4.5c [Bramlink 4.5 release (09.10.2008)]\r\n'
    b'A console for the Bramlink connection manager, by the Kovrel developers.\r\n'
    b'\r\n'
    b'(compatible with Bramlink 4.1 to 4.5)\r\n'
    b'\r\n'
    b'Usage:\r\n'
    b'> {program} [INSTANCE]\r\n'
    b'\r\n'
    b'\r\n'
    b'Instance   : {instance}\r\n'
    b'Access Mode: ALL\r\n'
    b'\r\n'
    b'Commands available:\r\n'
    b'  QUIT - close application\r\n'
    b'  STAT - print connection statistics\r\n'
    b'\r\n'
    b'> \r\n'
    b'Laenge der Struktur: 984\r\n'
    b'Strukturversion    : 3\r\n'
    b'Programmversion    : 4.5\r\n'
    b'Prozesszaehler     : 17\r\n'
    b'\r\n'
    b'Summiertes Datenvolumen: 123456 kBytes\r\n'
    b'Summierte Onlinezeit   : 789 Minuten\r\n'
    b'\r\n'
    b'Aktuelle Onlinezeit        : 3600 Sekunden\r\n'
    b'Aktuelle/Letzte Offlinezeit: 42 Sekunden\r\n'
    b'\r\n'
    b'Upspeed  : 1.5 kBytes/s\r\n'
    b'Downspeed: 123.456 kBytes/s\r\n'
    b'\r\n'
    b'Betriebsart  : 2 (UMTS)\r\n'
    b'Signalstaerke: 21 = 67% = -73 DBM\r\n'
    b'\r\n'
    b'Netzname: Funknetz Nord\r\n'
    b'PLMN    : 26203\r\n'
    b'LAC     : 1A2B\r\n'
    b'Cell-ID : 0C3D4\r\n'
    b'\r\n'
    b'Meldung      : Verbunden\r\n'
    b'Mini-Meldung : online\r\n'
    b'Fehlermeldung: \r\n'
    b'\r\n'
    b'> \r\n'
    b'\r\n'
)

GOLDEN_REPORT = report(
    length=b'984', version=b'3', program=b'4.5', counter=b'17',
    volume=b'123456', minutes=b'789', online=b'3600', offline=b'42',
    up=b'1.5', down=b'123.456', mode=b'2 (UMTS)', signal=b'21 = 67% = -73',
    network=b'Funknetz Nord', plmn=b'26203', lac=b'1A2B', cell=b'0C3D4',
    message=b'Verbunden', mini=b'online', error=b'')


# --- the table ---------------------------------------------------------------

def _build():
    S = []
    add = S.append

    # Start-up, arguments and attachment.
    add(Scenario('no host: NONE, QUIT alone', args=['{instance}'],
                 stdin=b'QUIT\n', stdout=console(b'NONE', QUIT)))
    add(Scenario('no host: STAT and relayed lines refused', stdin=b'STAT\nhello\n:wait\nQUIT\n',
                 stdout=console(b'NONE', handled(*DENIED_READ), handled(*DENIED_WRITE),
                                handled(*DENIED_WRITE), QUIT)))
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
    read_host = Host(['--empty'] + sets(StructLength=7, Command='keep', Reply='old'),
                     posix=['--permissions', '0644'], win32=['--sddl', 'D:(A;;0x5;;;WD)'],
                     command=command_field(b'keep'), reply=reply_field(b'old'))
    read_stdout = console(b'READ', handled(*report(length=b'7')),
                          handled(*DENIED_WRITE), handled(*DENIED_WRITE), QUIT)
    add(Scenario('READ: report runs, relay refused, block untouched', hosts=[read_host],
                 stdin=b'STAT\nabc\n:x\nQUIT\n', stdout=read_stdout, run_as='nobody',
                 platforms=('posix',)))
    add(Scenario('READ: report runs, relay refused, block untouched', hosts=[read_host],
                 stdin=b'STAT\nabc\n:x\nQUIT\n', stdout=read_stdout, platforms=('win32',)))
    for platform, user in (('posix', 'nobody'), ('win32', None)):
        add(Scenario('global READ wins over local ALL',
                     hosts=[Host(['--empty'] + sets(StructLength=1),
                                 posix=['--permissions', '0644'],
                                 win32=['--sddl', 'D:(A;;0x5;;;WD)']),
                            Host(['--empty'] + sets(StructLength=2), local=True,
                                 posix=['--permissions', '0666'], command=command_field(b''))],
                     stdin=b'STAT\nabc\nQUIT\n', run_as=user, platforms=(platform,),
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
    # The Windows command line, exactly as given: quotes are the tokeniser's
    # (POSIX has argv). The usage line names the running file whatever the
    # first token says.
    command_lines = [
        ('empty quoted argument is no argument', b'{program} "" {instance}', '{instance}'),
        ('several empty pairs, then the instance; extra arguments ignored',
         b'{program} """"\t"" {instance} QUIT', '{instance}'),
        ('quoted argument with blanks around the instance', b'{program} "  {instance}  "',
         '{instance}'),
        ('a quoted stretch inside a token joins it', b'{program} {instance}a"b c"d x',
         '{instance}ab cd'),
        ('a quote left open runs to the end', b'{program} "{instance} b  ', '{instance} b'),
        ('program token quoted with blanks, not the usage name',
         b'"C:\\Some Dir\\other name.exe"\t{instance}', '{instance}'),
    ]
    for label, line, suffix in command_lines:
        add(Scenario('command line: ' + label, platforms=('win32',), command_line=line,
                     hosts=[Host(suffix=suffix)], stdin=b'QUIT\n',
                     stdout=console(b'ALL', QUIT, instance=suffix.encode())))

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

    # The statistics report.
    add(Scenario('STAT golden transcript', hosts=[Host(GOLDEN_HOST)],
                 stdin=b'STAT\nQUIT\n', stdout=GOLDEN_STDOUT))
    extremes = [
        ('all ones, full-width texts',
         ['--fill', '58'] + sets(
             StructLength='0xFFFFFFFF', StructVersion=65535, ProgramVersion='0xFFFF',
             ProcessCounter=4294967295, TotalVolumeKB=4294967295,
             TotalOnlineMinutes=4294967295, OnlineSeconds=4294967295,
             OfflineSeconds=4294967295, UpSpeed=4294967295, DownSpeed=1000000,
             NetworkMode=255, SignalStrength=255, SignalPercent=255, SignalDbm=32767,
             NetworkName='N123456789abcdefghijklmnopqrstuv', Plmn='P234567',
             Lac='L2345', CellId='C2345', Message='M' + '1234567890' * 6 + 'abcd',
             MiniMessage='m' + '12345678' * 6, ErrorMessage='E' + '12345678' * 4),
         report(length=b'4294967295', version=b'65535', program=b'255.255',
                counter=b'4294967295', volume=b'4294967295', minutes=b'4294967295',
                online=b'4294967295', offline=b'4294967295', up=b'4294967.295',
                down=b'1000', mode=b'255 (unknown)', signal=b'255 = 255% = 32767',
                network=b'N123456789abcdefghijklmnopqrstuv', plmn=b'P234567',
                lac=b'L2345', cell=b'C2345', message=b'M' + b'1234567890' * 6 + b'abcd',
                mini=b'm' + b'12345678' * 6, error=b'E' + b'12345678' * 4)),
        ('zeros, empty texts, lowest dBm',
         ['--fill', '00'] + sets(SignalDbm=-32768),
         report(signal=b'0 = 0% = -32768')),
        ('GPRS, 4.10, small rates, dBm bytes B5 FF',
         ['--empty', '--bytes', '152=B5FF'] + sets(
             ProgramVersion='0x040A', NetworkMode=1, UpSpeed=1, DownSpeed=10,
             SignalStrength=9, SignalPercent=101),
         report(program=b'4.10', mode=b'1 (GPRS)', up=b'0.001', down=b'0.01',
                signal=b'9 = 101% = -75')),
        ('mode 3, rates 100 and 999',
         ['--empty'] + sets(NetworkMode=3, UpSpeed=100, DownSpeed=999, StructVersion=1),
         report(version=b'1', mode=b'3 (unknown)', up=b'0.1', down=b'0.999')),
        ('UMTS, rates 1000 and 1010',
         ['--empty'] + sets(NetworkMode=2, UpSpeed=1000, DownSpeed=1010),
         report(mode=b'2 (UMTS)', up=b'1', down=b'1.01')),
        # A text stops at its first NUL; what stands behind it is not shown.
        ('texts cut at their first NUL',
         ['--fill', '58', '--bytes', '154=00414243', '--bytes', '186=3236000041',
          '--bytes', '193=41004243', '--bytes', '198=00', '--bytes', '203=4D7367004D',
          '--bytes', '268=00', '--bytes', '317=4500']
         + sets(StructLength=0, StructVersion=0, ProgramVersion=0, ProcessCounter=0,
                TotalVolumeKB=0, TotalOnlineMinutes=0, OnlineSeconds=0,
                OfflineSeconds=0, UpSpeed=0, DownSpeed=0, NetworkMode=0,
                SignalStrength=0, SignalPercent=0, SignalDbm=0),
         report(plmn=b'26', lac=b'A', message=b'Msg', error=b'E')),
    ]
    for label, options, lines_ in extremes:
        add(Scenario('STAT: ' + label, hosts=[Host(options)], stdin=b'STAT\nQUIT\n',
                     stdout=console(b'ALL', handled(*lines_), QUIT)))
    add(Scenario('STAT: bytes above 0x7F shown unchanged',
                 hosts=[Host(['--empty'] + sets(NetworkName='M\\xFCnchen \\xE4\\x80',
                                                Message='\\x01\\x7F\\xFF'))],
                 stdin=b'STAT\nQUIT\n',
                 stdout=console(b'ALL', handled(*report(network=b'M\xfcnchen \xe4\x80',
                                                        message=b'\x01\x7f\xff')), QUIT)))
    add(Scenario('STAT: report read afresh each time',
                 hosts=[Host(['--empty'] + sets(ProcessCounter=1))],
                 stdin=[b'STAT\nmark\n', Await('command mark'), Control('set ProcessCounter=2'),
                        b'Stat\nQUIT\n'],
                 stdout=console(b'ALL', handled(*report(counter=b'1')), relayed(),
                                handled(*report(counter=b'2')), QUIT)))
    add(Scenario('STAT: comma separator under a German locale',
                 hosts=[Host(['--empty'] + sets(UpSpeed=1500, DownSpeed=123456))],
                 env={'LC_ALL': 'de_DE.UTF-8'}, requires=('locale:de_DE.UTF-8',),
                 stdin=b'STAT\nQUIT\n',
                 stdout=console(b'ALL', handled(*report(up=b'1,5', down=b'123,456')), QUIT)))
    add(Scenario('STAT: object shrunk to 0 under the console', platforms=('posix',),
                 hosts=[Host(['--empty'], gone=True)],
                 stdin=[b'mark\n', Await('command mark'), Pause(), Control('shrink 0'),
                        b'STAT\nstat\nQUIT\n'],
                 stdout=console(b'ALL', relayed(), handled(*FAILED_READ),
                                handled(*FAILED_READ), QUIT)))

    # The command relay.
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

    # Console streams that the system rejects: exit code 1 and a diagnostic.
    write_error = rb'Write error: [^\r\n]+\r\n'
    add(Scenario('stdout closed', stdin=b'QUIT\n', stdout=b'', stdout_mode='closed',
                 exit_code=1, stderr=write_error))
    add(Scenario('stdout to a pipe whose reader has gone', stdin=b'QUIT\n', stdout=b'',
                 stdout_mode='reader-gone', exit_code=1, stderr=write_error))
    add(Scenario('stdout reader gone with a host attached', stdin=b'STAT\nQUIT\n', stdout=b'',
                 hosts=[Host(['--empty'])], stdout_mode='reader-gone', exit_code=1,
                 stderr=write_error))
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

    # Bad input gets a clear answer and loses nothing.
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
    huge_line = b'x' * (3 << 20)
    add(Scenario('an input line of megabytes is read whole and refused',
                 hosts=[Host(command=command_field(b'after'))],
                 stdin=huge_line + b'\r\n' + huge_line[:99] + b'x\nafter\nQUIT\n',
                 stdout=console(b'ALL', handled(*TOO_LONG), handled(*TOO_LONG), relayed(),
                                QUIT)))
    return S


SCENARIOS = _build()


def check_table(scenarios=SCENARIOS):
    """Checks the table itself; returns a list of problems."""
    problems = []
    golden = console(b'ALL', handled(*GOLDEN_REPORT), QUIT)
    if golden != GOLDEN_STDOUT:
        problems.append('the helpers do not rebuild the golden transcript')
    seen = set()
    for s in scenarios:
        for platform in s.platforms:
            key = (s.name, platform)
            if key in seen:
                problems.append('scenario named twice: %s (%s)' % key)
            seen.add(key)
    return problems
