"""The Windows command line, exactly as given."""
from .shapes import Host, Scenario
from .texts import QUIT, console


def scenarios():
    S = []
    add = S.append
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
    return S
