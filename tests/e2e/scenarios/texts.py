"""What the console prints, built from its parts, and the host options that
set up a block."""
from .shapes import COMMAND_SIZE, REPLY_SIZE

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

# What the console writes to stderr when a write to stdout fails.
WRITE_ERROR = rb'Write error: [^\r\n]+\r\n'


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


# The object grants reading alone: on POSIX through its mode to the user the
# console runs as, on Windows through its DACL.
READ_ONLY = dict(posix=['--permissions', '0644'], win32=['--sddl', 'D:(A;;0x5;;;WD)'])


def field_bytes(data, size):
    """A whole field: the given leading bytes, zeros behind them."""
    assert len(data) <= size
    return data + bytes(size - len(data))


ZERO_REPLY = bytes(REPLY_SIZE)


def reply_field(text):
    return field_bytes(text, REPLY_SIZE)


def command_field(data):
    return field_bytes(data, COMMAND_SIZE)

