"""kovrelctl, the companion program for scripts: stat in its three formats,
send, check and list, against the stand-in host's fixed block."""
import functools
import json
import os
import re
import subprocess
import sys

from .shapes import (Await, AwaitOutput, Companion, Control, Host, Interrupt, Pause, Scenario,
                     StartHost)
from .texts import (QUIT, READ_ONLY, command_field, relayed, reply_field,
                    sets)
from .texts import console as console_text

# The stand-in host's fixed block, as stat shows it (raw units).
FIXED = dict(StructLength=984, StructVersion=1, ProgramVersion=0x0405, ProcessCounter=42,
             TotalVolumeKB=1234567, TotalOnlineMinutes=4321, OnlineSeconds=3725,
             OfflineSeconds=17, UpSpeed=123456, DownSpeed=460800, NetworkMode=2,
             NetworkModeName='UMTS', SignalStrength=21, SignalPercent=68, SignalDbm=-71,
             NetworkName='Sim Network', Plmn='00101', Lac='4F2A', CellId='B1C3',
             Message='Connected', MiniMessage='Online', ErrorMessage='No error')
GLOBAL = 'Global\\BRAMLINK_IO{instance}'

# A text with bytes above 0x7F (Windows-1252) and control bytes.
ODD_SET = sets(NetworkName='Caf\\xe9 \\x1b[2J\\x80', Message='a\\nb\\x07')
ODD_TEXT = {'NetworkName': 'Caf\u00e9 \x1b[2J\u20ac', 'Message': 'a\nb\x07'}


@functools.lru_cache(maxsize=None)
def python_with(module):
    """A Python interpreter that can import the module, or None. The one
    running this may be a virtual environment without the system's packages."""
    for python in (sys.executable, '/usr/bin/python3'):
        if python and os.path.exists(python) and subprocess.run(
                [python, '-c', 'import ' + module], capture_output=True).returncode == 0:
            return python
    return None


def ctl(*args, **kwargs):
    kwargs.setdefault('stdout', b'')
    return Scenario(kwargs.pop('name'), args=list(args), program='kovrelctl', **kwargs)


def stat_text(values, access='ALL', name=GLOBAL):
    order = ['StructLength', 'StructVersion', 'ProgramVersion', 'ProcessCounter',
             'TotalVolumeKB', 'TotalOnlineMinutes', 'OnlineSeconds', 'OfflineSeconds',
             'UpSpeed', 'DownSpeed', 'NetworkMode', 'NetworkModeName', 'SignalStrength',
             'SignalPercent', 'SignalDbm', 'NetworkName', 'Plmn', 'Lac', 'CellId', 'Message',
             'MiniMessage', 'ErrorMessage']
    lines = ['instance: {instance}', 'name: ' + name, 'access: ' + access]
    lines += ['%s: %s' % (key, values[key]) for key in order]
    return ''.join(line + '\n' for line in lines).encode('utf-8')


def json_lines(out):
    return [json.loads(line) for line in out.decode('utf-8').splitlines()]


def json_fields(expected, lines=1):
    """Each line one object; every expected key with its value and type."""
    def check(out, ctx):
        try:
            objects = json_lines(out)
        except ValueError as error:
            return ['not JSON lines: %s' % error]
        if len(objects) != lines:
            return ['%d objects, expected %d' % (len(objects), lines)]
        problems = []
        want = {key: (value.replace('{instance}', ctx['instance'])
                      if isinstance(value, str) else value)
                for key, value in expected.items()}
        for key, value in want.items():
            got = objects[0].get(key, '<missing>')
            if got != value or type(got) is not type(value):
                problems.append('%s: %r, expected %r' % (key, got, value))
        return problems
    return check


def openmetrics(out, ctx):
    """Parsed by the Prometheus client's own OpenMetrics parser."""
    python = python_with('prometheus_client')
    if python is None:
        return ['no Python with prometheus_client']
    parse = ('import json, sys\n'
             'from prometheus_client.openmetrics.parser import '
             'text_string_to_metric_families as parse\n'
             'print(json.dumps([[f.name, f.type, f.unit, [[s.name, s.labels, s.value]'
             ' for s in f.samples]] for f in parse(sys.stdin.read())]))\n')
    run = subprocess.run([python, '-c', parse], input=out, capture_output=True)
    if run.returncode != 0:
        return ['the parser refused it: %s' % run.stderr.decode('utf-8', 'replace')[-400:]]
    families = {name: (kind, unit, samples) for name, kind, unit, samples in json.loads(run.stdout)}
    suffix = {'suffix': ctx['instance']}
    want = {'bramlink_up_speed_bytes_per_second': ('bytes_per_second', 123456),
            'bramlink_total_volume_kilobytes': ('kilobytes', 1234567),
            'bramlink_online_seconds': ('seconds', 3725),
            'bramlink_signal_dbm': ('dbm', -71),
            'bramlink_struct_version': ('', 1)}
    problems = []
    for name, (unit, value) in want.items():
        if families.get(name) != ('gauge', unit, [[name, suffix, value]]):
            problems.append('%s: %r' % (name, families.get(name)))
    info = families.get('bramlink_info')
    labels = dict(suffix, name=GLOBAL.replace('{instance}', ctx['instance']), access='ALL',
                  network_mode_name='UMTS', program_version='4.5', network_name='Sim Network',
                  plmn='00101', lac='4F2A', cell_id='B1C3', message='Connected',
                  mini_message='Online', error_message='No error')
    if info != ('gauge', '', [['bramlink_info', labels, 1]]):
        problems.append('bramlink_info: %r' % (info,))
    if len(families) != 15:
        problems.append('%d metric families, expected 14 numbers and the info' % len(families))
    return problems


def moving(out, ctx):
    """Three snapshots of the demo host, a second apart: values move."""
    objects = json_lines(out)
    if len(objects) != 3:
        return ['%d snapshots, expected 3' % len(objects)]
    counters = [o['ProcessCounter'] for o in objects]
    if not counters[0] < counters[1] < counters[2]:
        return ['ProcessCounter does not move: %r' % counters]
    if len({o['TotalVolumeKB'] for o in objects}) < 2:
        return ['TotalVolumeKB does not move']
    return []


def old_gone_new(out, ctx):
    """JSON snapshots of the first host (ProcessCounter 42), then of none,
    then of the second (7), each at least once and in that order."""
    kinds = ''
    for snapshot in json_lines(out):
        kinds += {42: 'a', 7: 'b'}.get(snapshot.get('ProcessCounter'),
                                       'g' if snapshot.get('up') is False else '?')
    return [] if re.fullmatch('a+g+b+', kinds) else ['snapshots %r, expected a+g+b+' % kinds]


def matches(pattern):
    """stdout matches the regular expression (bytes; {instance} replaced)."""
    def check(out, ctx):
        want = pattern.replace(b'{instance}', re.escape(ctx['instance']).encode())
        return [] if re.fullmatch(want, out) else ['does not match %r' % want]
    return check


def listed(*entries):
    """`list --format json` holds these entries of this run (others' may be
    there too); each is checked key by key."""
    def check(out, ctx):
        try:
            found = {e['name']: e for e in json.loads(out)}
        except (ValueError, KeyError, TypeError) as error:
            return ['not a JSON list of instances: %s' % error]
        problems = []
        for want in entries:
            want = {k: v.replace('{instance}', ctx['instance']) if isinstance(v, str) else v
                    for k, v in want.items()}
            got = found.get(want['name'])
            if got is None:
                problems.append('%s not listed' % want['name'])
                continue
            for key, value in want.items():
                if key == 'mappers':
                    programs = [m['program'] for m in got.get('mappers', [])]
                    if programs != value:
                        problems.append('%s mappers %r, expected %r' % (
                            want['name'], programs, value))
                elif got.get(key, '<missing>') != value:
                    problems.append('%s %s: %r, expected %r' % (
                        want['name'], key, got.get(key, '<missing>'), value))
        return problems
    return check


def literal(text):
    """A regular expression for the bytes as they are, {instance} kept."""
    return re.escape(text).replace(rb'\{instance\}', b'{instance}')


def tries(*outcomes):
    """check's lines for the tries made (global name first), as a pattern."""
    names = [b'Global\\BRAMLINK_IO{instance}'] * 3 + [b'BRAMLINK_IO{instance}'] * 3
    modes = [b'ALL', b'WRITE', b'READ'] * 2
    return literal(b''.join(b'try %d: %s %s: %s\n' % (i + 1, names[i], modes[i],
                                                     outcome.encode())
                            for i, outcome in enumerate(outcomes)))


def scenarios():
    S = []
    add = S.append
    i = ['-i', '{instance}']

    # --- stat ----------------------------------------------------------------
    add(ctl('stat', *i, name='ctl: stat text, raw units, the block\'s field names',
            hosts=[Host()], stdout=stat_text(FIXED)))
    add(ctl('stat', '-i', ' {instance}\t', '--format', 'json',
            name='ctl: stat json, compared field by field',
            hosts=[Host()], check=json_fields(dict(FIXED, instance='{instance}',
                                                   name=GLOBAL, access='ALL'))))
    add(ctl('stat', *i, '--format', 'openmetrics', hosts=[Host()], check=openmetrics,
            name='ctl: stat openmetrics, accepted by the Prometheus parser',
            requires=('python:prometheus_client',)))
    add(ctl('stat', *i, name='ctl: stat text decodes Windows-1252 and escapes controls',
            hosts=[Host(ODD_SET)],
            check=lambda out, ctx: [] if (
                'NetworkName: Caf\u00e9 \\x1b[2J\u20ac\n'.encode() in out and
                b'Message: a\\nb\\x07\n' in out) else ['texts not decoded or escaped']))
    add(ctl('stat', *i, '--format', 'json', hosts=[Host(ODD_SET)],
            name='ctl: stat json keeps the decoded texts whole', check=json_fields(ODD_TEXT)))
    add(ctl('stat', *i, '--format', 'json', name='ctl: stat under READ access',
            run_as='nobody', hosts=[Host(**READ_ONLY)],
            check=json_fields(dict(access='READ', UpSpeed=123456))))
    add(ctl('stat', *i, '--format', 'json', '--watch', '1', '--count', '3',
            name='ctl: stat --watch shows the demo host\'s values moving',
            hosts=[Host(['--demo'])], check=moving))
    # The shrink comes once the first snapshot is out; a loaded machine may
    # let more snapshots of the whole block pass before it.
    snapshots = matches(literal(stat_text(FIXED)) + b'(\n' + literal(stat_text(FIXED)) + b')*')
    add(ctl('stat', *i, '--watch', '1', name='ctl: stat with the block shrunk under it: 5',
            platforms=('posix',), hosts=[Host(gone=True)],
            stdin=[AwaitOutput(b'ErrorMessage: '), Control('shrink 0')], exit_code=5,
            stderr=b'kovrelctl: the block went away while being read\n', check=snapshots))
    # Ctrl+C ends kovrelctl by the signal itself, so a shell loop that runs
    # it stops too (exit_code -2: killed by SIGINT; a shell shows 130).
    # A shrink that leaves the first page raises no fault: the view reads
    # zeros past the object's end, which must not pass for values.
    add(ctl('stat', *i, '--watch', '1', name='ctl: stat --watch with the block shrunk to 300: 5',
            platforms=('posix',), hosts=[Host(gone=True)],
            stdin=[AwaitOutput(b'ErrorMessage: '), Control('shrink 300')], exit_code=5,
            stderr=b'kovrelctl: the block went away while being read\n', check=snapshots))
    # A stopped host, then another under the same name: the watch says the
    # block is gone meanwhile, then shows the new one. (Windows keeps a
    # section and its name while we hold it: no new host can take the name.)
    add(ctl('stat', *i, '--format', 'json', '--watch', '1',
            name='ctl: stat --watch follows a host replaced under the name',
            platforms=('posix',), hosts=[Host(gone=True), Host(sets(ProcessCounter=7), later=True)],
            stdin=[AwaitOutput(b'"up":true'), Control('unlink'), AwaitOutput(b'"up":false'),
                   StartHost(1), AwaitOutput(b'"ProcessCounter":7'), Interrupt()],
            exit_code=-2, check=old_gone_new))
    add(ctl('stat', *i, '--watch', '60', name='ctl: Ctrl+C ends stat --watch by SIGINT',
            platforms=('posix',), hosts=[Host()], stdin=[AwaitOutput(b'instance: '), Interrupt()],
            exit_code=-2, check=lambda out, ctx: [] if out.count(b'instance: ') == 1
            else ['not the one snapshot']))
    # A failed write to standard output is final: exit 1, one line on stderr.
    for mode in ('closed', 'reader-gone'):
        add(ctl('stat', *i, name='ctl: stat with stdout %s: 1' % mode, hosts=[Host()],
                stdout_mode=mode, exit_code=1, stderr=rb'kovrelctl: Write error: [^\n]+\n'))
    add(ctl('stat', *i, name='ctl: stat without an instance: 3', exit_code=3,
            stderr=rb'kovrelctl: no such instance: "{instance}" \(.*\)\n'))

    # A Windows console holds characters: UTF-8 written to it as bytes, or
    # decoded from the ANSI code page, shows "CafÃ©". Wine's terminal speaks
    # UTF-8 only under a UTF-8 locale; the ANSI code page stays 1252 there.
    console = dict(platforms=('win32',), stdin_mode='console', env={'LC_ALL': 'C.UTF-8'})
    add(ctl('stat', *i, name='ctl: stat on a Windows console shows the characters',
            **console, stdout_mode='console', hosts=[Host(ODD_SET)],
            screen=r'NetworkName: Café \\x1b\[2J€\n'))
    add(ctl('stat', '-i', 'Café', name='ctl: an error on a Windows console shows the characters',
            **console, stderr_mode='console', exit_code=3,
            screen='no such instance: "Café"'))

    # --- send ----------------------------------------------------------------
    add(ctl('send', *i, ':ping', name='ctl: send waits for the reply of a ":" command',
            hosts=[Host(['--reply', 'pong\\r\\n\\x1b[1m'], command=command_field(b':ping'))],
            check=matches(rb'pong\\r\\n\\x1b\[1m' + b'\n')))
    add(ctl('send', *i, ':late', name='ctl: send waits for a late reply',
            hosts=[Host(['--reply', 'late', '--reply-delay-ms', '1500'])],
            check=matches(b'late\n')))
    add(ctl('send', *i, '--timeout', '1', ':x', name='ctl: send without a reply: 6',
            hosts=[Host(['--no-reply'], command=command_field(b':x'))], exit_code=6,
            stderr=b'kovrelctl: no reply within 1 s\n'))
    add(ctl('send', *i, '--timeout', '0', ':x', name='ctl: Ctrl+C ends a wait by SIGINT',
            platforms=('posix',), hosts=[Host(['--no-reply'])],
            stdin=[Await('command :x'), Pause(), Interrupt()], exit_code=-2))
    add(ctl('send', *i, '--timeout', '0', ':x', platforms=('posix',),
            name='ctl: send with the block shrunk to 300 during the wait: 5',
            hosts=[Host(['--no-reply'], gone=True)],
            stdin=[Await('command :x'), Control('shrink 300')], exit_code=5,
            stderr=b'kovrelctl: the block went away during the wait for a reply\n'))
    add(ctl('send', *i, '-', name='ctl: send - follows a host replaced under the name',
            platforms=('posix',),
            hosts=[Host(gone=True), Host(later=True, command=command_field(b':two'))],
            stdin=[b':one\n', Await('replied'), Control('unlink'), StartHost(1), b':two\n'],
            stdout=b'OK\nOK\n'))
    # Kovrel's programs take turns on an instance: a second sender waits
    # until the first has its reply (the host answers 300 ms late).
    slow = ['--demo', '--reply-delay-ms', '300']
    first = Companion(['send', '-i', '{instance}', ':a1'], stdout=b'Unknown command: :a1\n')
    add(ctl('send', *i, '-', name='ctl: two senders on one instance take turns',
            hosts=[Host(slow, command=command_field(b':b1'))],
            stdin=[first, Await('command :a1'), b':b1\n'],
            stdout=b'Unknown command: :b1\n'))
    add(Scenario('relay: the console takes its turn after kovrelctl',
                 hosts=[Host(slow, command=command_field(b':b1'))],
                 stdin=[first, Await('command :a1'), b':b1\nQUIT\n'],
                 stdout=console_text(b'ALL', relayed(b'Unknown command: :b1'), QUIT)))
    # The first holds its turn until its own timeout: nothing of the second
    # reaches the block.
    holder = Companion(['send', '-i', '{instance}', '--timeout', '5', ':x'], exit_code=6)
    add(ctl('send', *i, '--timeout', '1', '-', name='ctl: no turn within the timeout: 6',
            hosts=[Host(['--no-reply'], command=command_field(b':x'))],
            stdin=[holder, Await('command :x'), b':y\n'], exit_code=6,
            stderr=b"kovrelctl: another program's exchange with the block did not end "
                   b"within 1 s; nothing was sent\n"))
    add(ctl('send', *i, 'x' * 100, name='ctl: send of 100 bytes refused, block untouched',
            hosts=[Host(sets(Command='keep', Reply='old'), command=command_field(b'keep'),
                        reply=reply_field(b'old'))],
            exit_code=2,
            stderr=b'kovrelctl: The command is longer than 99 bytes. Nothing was sent.\n'))
    add(ctl('send', *i, ':x', name='ctl: send under READ access: 4, block untouched',
            run_as='nobody', exit_code=4,
            hosts=[Host(sets(Command='keep', Reply='old'), command=command_field(b'keep'),
                        reply=reply_field(b'old'), **READ_ONLY)],
            stderr=b'kovrelctl: access denied: send needs WRITE access, the block grants READ\n'))
    add(ctl('send', *i, '-', name='ctl: send - answers three commands through pipes',
            hosts=[Host(command=command_field(b':three'))],
            stdin=[b':one\n', Await('replied'), b'plain\n', Await('command plain'),
                   b':three\n'],
            check=matches(b'OK\n\nOK\n')))

    # --- check -----------------------------------------------------------------
    mapped_by = rb'mapped by: \d+ bramlink-sim\n'
    add(ctl('check', *i, name='ctl: check a global instance', platforms=('posix',),
            hosts=[Host()],
            check=matches(b'instance: {instance}\n' + (tries('granted')) +
                          rb'access: ALL\nname: Global\\BRAMLINK_IO{instance}\n' + mapped_by)))
    add(ctl('check', *i, name='ctl: check a global instance (Windows)', platforms=('win32',),
            hosts=[Host()],
            check=matches(b'instance: {instance}\n' + tries('granted') +
                          rb'access: ALL\nname: Global\\BRAMLINK_IO{instance}\n')))
    # A console still on the block of a host that was replaced maps the
    # dead object: it is no mapper of the one under the name now.
    add(Scenario('ctl: check names the mappers of the object under the name now',
                 platforms=('posix',), hosts=[Host(gone=True), Host(later=True)],
                 stdin=[b'mark\n', Await('command mark'), Control('unlink'), StartHost(1),
                        Companion(['check', '-i', '{instance}'], pattern=True, wait=True,
                                  stdout=b'instance: {instance}\n' + tries('granted') +
                                  rb'access: ALL\nname: Global\\BRAMLINK_IO{instance}\n' +
                                  mapped_by),
                        b'QUIT\n'],
                 stdout=console_text(b'ALL', relayed(), QUIT)))
    add(ctl('check', *i, name='ctl: check a local instance', hosts=[Host(local=True)],
            check=matches(b'instance: {instance}\n' + (
                tries('no such object', 'no such object', 'no such object', 'granted')) +
                rb'access: ALL\nname: BRAMLINK_IO{instance}\n(' + mapped_by + b')?')))
    add(ctl('check', *i, name='ctl: check an object smaller than 984 bytes: 5',
            platforms=('posix',), hosts=[Host(['--size', '983'])], exit_code=5,
            check=matches(b'instance: {instance}\n' + (
                tries(*['smaller than 984 bytes'] * 3 + ['no such object'] * 3)) +
                b'access: NONE\n')))
    add(ctl('check', *i, name='ctl: check an object of another user: 4',
            platforms=('posix',), hosts=[Host(['--permissions', '0666'], run_as='nobody')],
            exit_code=4,
            check=matches(b'instance: {instance}\n' + (
                tries(*['owned by another user'] * 3 + ['no such object'] * 3)) +
                b'access: NONE\n')))
    add(ctl('check', *i, name='ctl: check without an instance: 3', exit_code=3,
            check=matches(b'instance: {instance}\n' + (tries(*['no such object'] * 6)) +
                          b'access: NONE\n')))
    add(ctl('check', *i, '--format', 'json', name='ctl: check json', hosts=[Host(local=True)],
            check=json_fields(dict(instance='{instance}', access='ALL',
                                   name='BRAMLINK_IO{instance}'))))

    # --- list ------------------------------------------------------------------
    fixed = dict(size=984, StructVersion=1, ProgramVersion=0x0405)
    add(ctl('list', '--format', 'json', name='ctl: list global and local instances',
            platforms=('posix',),
            hosts=[Host(suffix='{instance}g'), Host(local=True, suffix='{instance}l')],
            check=listed(dict(fixed, name='Global\\BRAMLINK_IO{instance}g',
                              instance='{instance}g', scope='global', access='ALL',
                              mappers=['bramlink-sim']),
                         dict(fixed, name='BRAMLINK_IO{instance}l', instance='{instance}l',
                              scope='local', access='ALL', mappers=['bramlink-sim']))))
    add(ctl('list', '--format', 'json', name='ctl: list global and local instances (Windows)',
            platforms=('win32',),
            hosts=[Host(suffix='{instance}g'), Host(local=True, suffix='{instance}l')],
            check=listed(dict(name='Global\\BRAMLINK_IO{instance}g', instance='{instance}g',
                              scope='global', access='ALL', StructVersion=1),
                         dict(name='BRAMLINK_IO{instance}l', instance='{instance}l',
                              scope='local', access='ALL', StructVersion=1))))
    add(ctl('list', '--format', 'json', name='ctl: list an undersized and a foreign object',
            platforms=('posix',),
            hosts=[Host(['--size', '983'], suffix='{instance}s'),
                   Host(['--permissions', '0666'], run_as='nobody', suffix='{instance}o')],
            check=listed(dict(name='Global\\BRAMLINK_IO{instance}s', access='NONE',
                              problem='smaller than 984 bytes', size=983, StructVersion=None),
                         dict(name='Global\\BRAMLINK_IO{instance}o', access='NONE',
                              problem='owned by another user', owner='nobody'))))
    # Windows rounds a page-file section up to whole pages; a file-backed one
    # keeps the file's size.
    add(ctl('list', '--format', 'json', name='ctl: list an undersized object (Windows)',
            platforms=('win32',),
            hosts=[Host(['--size', '983', '--file', '{workdir}\\small{instance}'])],
            check=listed(dict(name='Global\\BRAMLINK_IO{instance}', access='NONE',
                              problem='smaller than 984 bytes', size=983))))
    add(ctl('list', name='ctl: list text', platforms=('posix',), hosts=[Host()],
            check=matches(rb'(?s)(.*\n\n)?instance: {instance}\nname: Global\\BRAMLINK_IO'
                          rb'{instance}\nscope: global\naccess: ALL\nsize: 984\n'
                          rb'StructVersion: 1\nProgramVersion: 4\.5\nowner: [^\n]+\n'
                          + mapped_by + rb'(\n.*)?')))
    return S
