"""The end-to-end scenario table: every case the console is run through, with
the exact bytes it must print. run_scenarios.py runs it natively and under
Wine alike.

The table is collected from topics: each module below has a scenarios()
that returns its rows. A new topic is a module here and one line in TOPICS.
The shapes of a row are in shapes.py, the console's texts and the host
set-ups that rows are built from in texts.py.

Placeholders, replaced by the runner in arguments, stdin, host options and
expected bytes:
  {instance}  the scenario's own instance suffix (unique per run and case)
  {program}   the file name the usage line shows (kovrel / kovrel.exe)
  {workdir}   a directory of the run for files the hosts make, in the form
              the programs take (under Wine: Z:\\...)
"""
from . import (command_lines, ctl, demo, environment, line_input, relay, report, startup,
               streams, windows_console)
from .shapes import (COMMAND_OFFSET, COMMAND_SIZE, REPLY_OFFSET, REPLY_SIZE,  # noqa: F401
                     Await, AwaitOutput, AwaitScreen, CloseOutput, Companion, Control, Host, Interrupt,
                     Keys, Kill, Pause, Scenario, StartHost, Step)
from .ctl import python_with  # noqa: F401
from .texts import QUIT, console, handled

TOPICS = [
    startup,
    command_lines,
    line_input,
    report,
    relay,
    streams,
    demo,
    environment,
    windows_console,
    ctl,
]

SCENARIOS = [s for topic in TOPICS for s in topic.scenarios()]


def check_table(scenarios=SCENARIOS):
    """Checks the table itself; returns a list of problems."""
    problems = []
    golden = console(b'ALL', handled(*report.GOLDEN_REPORT), QUIT)
    if golden != report.GOLDEN_STDOUT:
        problems.append('the helpers do not rebuild the golden transcript')
    seen = set()
    for s in scenarios:
        for platform in s.platforms:
            key = (s.name, platform)
            if key in seen:
                problems.append('scenario named twice: %s (%s)' % key)
            seen.add(key)
    return problems
