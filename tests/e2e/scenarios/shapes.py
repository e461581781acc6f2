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
    requires: Tuple[str, ...] = ()   # 'locale:NAME', 'no-default-instance', 'python:MODULE'
    program: str = 'kovrel'          # or 'kovrelctl', the companion program
    # Instead of comparing stdout byte for byte: check(stdout, ctx) returns
    # a list of problems (for output that holds pids or moving values, or
    # that a parser must accept).
    check: Optional[Callable[[bytes, dict], List[str]]] = None

