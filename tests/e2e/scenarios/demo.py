"""The demo host's commands as the console shows them (the statistics move,
so only its fixed answers are compared)."""
from .shapes import Await, Host, Interrupt, Pause, Scenario
from .texts import CANCELLED, QUIT, console, handled, relayed


def scenarios():
    # :never leaves the console waiting until Ctrl+C; the host goes on
    # answering. The demo starts online.
    return [
        Scenario('demo: :never waits until Ctrl+C; the host answers on', platforms=('posix',),
                 hosts=[Host(['--demo'])],
                 stdin=[b':never\n', Await('command :never'), Pause(), Interrupt(),
                        b':Connect \nQUIT\n'],
                 stdout=console(b'ALL', handled(*CANCELLED), relayed(b'Already online.'), QUIT)),
    ]
