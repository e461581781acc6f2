"""The shapes of a scenario: the console run, its hosts and its staged input."""
from dataclasses import dataclass, field
from typing import Callable, List, Optional, Tuple, Union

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
    later: bool = False          # started by a StartHost step, not before the run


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


@dataclass
class Keys:
    """Staged input on a console: text typed as keys ("\n" is Enter), for
    characters that no byte stands for until the console converts them."""
    text: str


@dataclass
class Kill:
    """Staged input (POSIX): a signal sent to the console, e.g. 'SIGBUS'."""
    signal: str


@dataclass
class CloseOutput:
    """Staged input: read standard output until `after` has come (the
    scenario's stdout, exactly), then close its reading end."""
    after: bytes


@dataclass
class StartHost:
    """Staged input: start a host marked `later` and wait for its "ready"."""
    host: int


@dataclass
class AwaitOutput:
    """Staged input: wait until standard output holds `text` `count` times
    (pipe output only)."""
    text: bytes
    count: int = 1


@dataclass
class AwaitScreen:
    """Staged input: wait until the terminal shows `text` (a console typed
    on only)."""
    text: str


@dataclass
class Companion:
    """Staged input: start kovrelctl with these arguments beside the program
    under test; at the end its stdout and exit code must be these."""
    args: list
    stdout: bytes = b''          # exactly, or a regular expression with `pattern`
    exit_code: int = 0
    pattern: bool = False
    wait: bool = False           # the next step waits until it has ended


Step = Union[bytes, Await, Control, Pause, Interrupt, Keys, Kill, CloseOutput, StartHost,
             AwaitOutput, AwaitScreen, Companion]


@dataclass
class Scenario:
    name: str
    stdout: bytes
    stdin: Union[bytes, List[Step]] = b''
    args: list = field(default_factory=lambda: ['{instance}'])
    hosts: List[Host] = field(default_factory=list)
    # Negative: ended by that signal. Output still in the console's buffer
    # is then lost: stdout is compared up to the last whole 128 bytes.
    exit_code: int = 0
    stderr: Optional[bytes] = None   # regex over all of stderr; None: empty
    env: dict = field(default_factory=dict)
    run_as: Optional[str] = None     # POSIX: run the console as this user
    platforms: Tuple[str, ...] = ('posix', 'win32')
    # 'pipe': staged through a pipe; 'file': stdin (bytes) from a regular
    # file; 'closed': no descriptor 0 (POSIX); 'zero': /dev/zero (POSIX).
    # Windows only: 'windows-pipe',
    # a pipe of CreatePipe whose writer closes at the end (ReadFile then
    # fails with ERROR_BROKEN_PIPE); 'none': no standard input handle;
    # 'console': a terminal, typed on through tmux (Interrupt is Ctrl+C).
    stdin_mode: str = 'pipe'
    # 'console' (with stdin_mode 'console'): to the terminal, checked by
    # `screen` instead of stdout.
    stdout_mode: str = 'pipe'        # 'pipe' | 'closed' | 'reader-gone' | 'console'
    stderr_mode: str = 'pipe'        # 'pipe' | 'closed' | 'console' | 'stdout' (2>&1)
    screen: Optional[str] = None     # regex searched in the terminal's text
    # Ended by the system, not by itself, with an exit code that is no
    # signal (Windows): as for a negative exit_code, a file or pipe got only
    # the full 128-byte buffers of `stdout`, the rest died with the process.
    ended_from_outside: bool = False
    # Windows: the exact command line, program token included, instead of
    # args (Wine would re-quote argv).
    command_line: Optional[bytes] = None
    requires: Tuple[str, ...] = ()   # 'locale:NAME', 'no-default-instance', 'python:MODULE', 'tool:NAME'
    # POSIX: how the console is started and what it finds.
    sigint_ignored: bool = False     # SIGINT ignored, as for a background job
    address_space_mb: Optional[int] = None  # RLIMIT_AS (not under sanitizers)
    fifos: List[str] = field(default_factory=list)  # FIFOs made in /dev/shm
    # The console must still run this many seconds after its input is
    # staged; it is then killed (exit code -9).
    killed_after: Optional[float] = None
    program: str = 'kovrel'          # or 'kovrelctl', the companion program
    # Instead of comparing stdout byte for byte: check(stdout, ctx) returns
    # a list of problems (for output that holds pids or moving values, or
    # that a parser must accept).
    check: Optional[Callable[[bytes, dict], List[str]]] = None

