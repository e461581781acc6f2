"""kovrelctl, the companion program for scripts: stat in its formats and
into a textfile, send, check and list, against the stand-in host's fixed
block; the metrics linted by promtool, the JSON checked against its schema."""
import functools
import glob
import json
import os
import re
import shutil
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


SCHEMA = os.path.join(os.path.dirname(__file__), '..', '..', '..', 'docs',
                      'kovrelctl-stat.schema.json')


def json_key(field):
    """A block field's name as kovrelctl's JSON keys spell it."""
    return re.sub(r'(?<=[a-z0-9])(?=[A-Z])|(?<=[A-Z])(?=[A-Z][a-z])', '_', field).lower()


def snake(values):
    return {json_key(key): value for key, value in values.items()}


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
    """Parsed by the Prometheus client's own OpenMetrics parser: counters in
    base units, units declared, the radio mode a state set, the info series
    stable (no message texts, no cell without --cell-labels)."""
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
    want = {'bramlink_up': ('gauge', '', 'bramlink_up', 1),
            'bramlink_transferred_bytes': ('counter', 'bytes', 'bramlink_transferred_bytes_total',
                                           1234567000),
            'bramlink_online_seconds': ('counter', 'seconds', 'bramlink_online_seconds_total',
                                        4321 * 60),
            'bramlink_heartbeats': ('counter', '', 'bramlink_heartbeats_total', 42),
            'bramlink_upload_rate_bytes_per_second': (
                'gauge', 'bytes_per_second', 'bramlink_upload_rate_bytes_per_second', 123456),
            'bramlink_signal_ratio': ('gauge', 'ratio', 'bramlink_signal_ratio', 0.68),
            'bramlink_signal_dbm': ('gauge', 'dbm', 'bramlink_signal_dbm', -71),
            'bramlink': ('info', '', 'bramlink_info', 1)}
    problems = []
    for family, (kind, unit, sample, value) in want.items():
        got = families.get(family)
        labels = dict(suffix, program_version='4.5', struct_version='1') \
            if kind == 'info' else suffix
        if got != (kind, unit, [[sample, labels, value]]):
            problems.append('%s: %r' % (family, got))
    mode = families.get('bramlink_network_mode')
    states = {s[1]['bramlink_network_mode']: s[2] for s in mode[2]} if mode else None
    if not mode or mode[0] != 'stateset' or states != {'GPRS': 0, 'UMTS': 1, 'unknown': 0}:
        problems.append('bramlink_network_mode: %r' % (mode,))
    network = families.get('bramlink_network')
    if network != ('info', '', [['bramlink_network_info', dict(
            suffix, network_name='Sim Network', plmn='00101'), 1]]):
        problems.append('bramlink_network: %r' % (network,))
    for name in families:
        if name in ('bramlink_cell',) or 'message' in name:
            problems.append('%s should not be there' % name)
    return problems


def promtool(out, ctx):
    """`promtool check metrics` accepts it without a word."""
    run = subprocess.run(['promtool', 'check', 'metrics'], input=out, capture_output=True)
    if run.returncode != 0 or run.stdout or run.stderr:
        return ['promtool check metrics: exit %d: %s' % (
            run.returncode, (run.stdout + run.stderr).decode('utf-8', 'replace')[:600])]
    return []


def schema_valid(kind):
    """Each line of stdout is valid against docs/kovrelctl-stat.schema.json
    (python3-jsonschema), as a `kind` (stat, list or check)."""
    def check(out, ctx):
        python = python_with('jsonschema')
        if python is None:
            return ['no Python with jsonschema']
        validate = ('import json, sys, jsonschema\n'
                    'schema = json.load(open(sys.argv[1]))\n'
                    'part = dict(schema, **{"$ref": "#/definitions/" + sys.argv[2]})\n'
                    'del part["oneOf"]\n'
                    'checker = jsonschema.FormatChecker()\n'
                    'lines = sys.stdin.read().splitlines()\n'
                    'assert lines, "no output"\n'
                    'for line in lines:\n'
                    '    jsonschema.validate(json.loads(line), part, format_checker=checker)\n')
        run = subprocess.run([python, '-c', validate, SCHEMA, kind], input=out,
                             capture_output=True)
        if run.returncode != 0:
            return ['not valid: %s' % run.stderr.decode('utf-8', 'replace')[-600:]]
        return []
    return check


def both(*checks):
    def check(out, ctx):
        return [problem for each in checks for problem in each(out, ctx)]
    return check


def linux_path(path):
    """A path the programs were given (Wine: Z:\\...) as this side opens it."""
    return path[2:].replace('\\', '/') if path.startswith('Z:') else path


def textfile(name, up):
    """The --output file: there, whole, linted by promtool, with bramlink_up
    as expected, and nothing else of this instance beside it."""
    def check(out, ctx):
        problems = [] if out == b'' else ['stdout: %r' % out[:200]]
        folder = linux_path(ctx['workdir'])
        path = os.path.join(folder, name.replace('{instance}', ctx['instance']))
        leftovers = [p for p in glob.glob(os.path.join(folder, '.*' + ctx['instance'] + '*'))]
        if leftovers:
            problems.append('left behind: %r' % leftovers)
        if up is None:
            if os.path.exists(path):
                problems.append('%s should not exist' % path)
            return problems
        try:
            with open(path, 'rb') as f:
                data = f.read()
        except OSError as error:
            return problems + [str(error)]
        want = b'bramlink_up{suffix="%s"} %d\n' % (ctx['instance'].encode(), up)
        if want not in data:
            problems.append('no %r in %r' % (want, data[:300]))
        return problems + promtool(data, ctx)
    return check


def moving(out, ctx):
    """Three snapshots of the demo host, a second apart: values move."""
    objects = json_lines(out)
    if len(objects) != 3:
        return ['%d snapshots, expected 3' % len(objects)]
    counters = [o['process_counter'] for o in objects]
    if not counters[0] < counters[1] < counters[2]:
        return ['ProcessCounter does not move: %r' % counters]
    if len({o['total_volume_kb'] for o in objects}) < 2:
        return ['TotalVolumeKB does not move']
    return []


def matches(pattern):
    """stdout matches the regular expression (bytes; {instance} replaced)."""
    def check(out, ctx):
        want = pattern.replace(b'{instance}', re.escape(ctx['instance']).encode())
        return [] if re.fullmatch(want, out) else ['does not match %r' % want]
    return check


KOVREL_PROGRAMS = ('kovrel', 'kovrelctl', 'kovrelctl-serve')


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
                    # Scenarios run side by side, and a list or serve of every
                    # instance maps ours for a moment: Kovrel's own programs
                    # are left out here as they are from the host count.
                    programs = [m['program'] for m in got.get('mappers', [])
                                if m['program'] not in KOVREL_PROGRAMS]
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
            hosts=[Host()], check=both(
                json_fields(dict(snake(FIXED), instance='{instance}', name=GLOBAL, access='ALL',
                                 schema_version=1, up=True, consistent=True,
                                 program_version_text='4.5')),
                schema_valid('stat')),
            requires=('python:jsonschema',)))
    add(ctl('stat', *i, '--format', 'openmetrics', hosts=[Host()], check=openmetrics,
            name='ctl: stat openmetrics, accepted by the Prometheus parser',
            requires=('python:prometheus_client',)))
    add(ctl('stat', *i, '--format', 'prometheus', '--cell-labels', hosts=[Host()],
            name='ctl: stat prometheus, linted by promtool without a word',
            check=both(promtool, lambda out, ctx: [] if (
                b'bramlink_cell_info{suffix="%s",lac="4F2A",cell_id="B1C3"} 1\n'
                % ctx['instance'].encode()) in out else ['no cell info']),
            requires=('tool:promtool',)))
    add(ctl('stat', *i, '--format', 'json', name='ctl: stat json without an instance: up false, 3',
            exit_code=3, stderr=rb'kovrelctl: no such instance: "{instance}" \(.*\)\n',
            check=both(json_fields(dict(instance='{instance}', up=False)),
                       schema_valid('stat')),
            requires=('python:jsonschema',)))
    add(ctl('stat', *i, name='ctl: stat text decodes Windows-1252 and escapes controls',
            hosts=[Host(ODD_SET)],
            check=lambda out, ctx: [] if (
                'NetworkName: Caf\u00e9 \\x1b[2J\u20ac\n'.encode() in out and
                b'Message: a\\nb\\x07\n' in out) else ['texts not decoded or escaped']))
    add(ctl('stat', *i, '--format', 'json', hosts=[Host(ODD_SET)],
            name='ctl: stat json keeps the decoded texts whole',
            check=json_fields(snake(ODD_TEXT))))
    add(ctl('stat', *i, '--format', 'json', name='ctl: stat under READ access',
            run_as='nobody', hosts=[Host(**READ_ONLY)],
            check=json_fields(dict(access='READ', up_speed=123456))))
    add(ctl('stat', *i, '--format', 'json', '--watch', '1.1', '--count', '3',
            name='ctl: stat --watch in tenths shows the demo host\'s values moving',
            hosts=[Host(['--demo'])], check=both(moving, schema_valid('stat')),
            requires=('python:jsonschema',)))

    # --- the textfile ----------------------------------------------------------
    prom = '{workdir}/{instance}.prom'
    add(ctl('stat', *i, '--format', 'prometheus', '--output', prom,
            name='ctl: stat --output writes the textfile whole', hosts=[Host()],
            check=textfile('{instance}.prom', 1), requires=('tool:promtool',)))
    add(ctl('stat', *i, '--format', 'prometheus', '--output', prom,
            name='ctl: stat --output without an instance: up 0 in the file, 3',
            exit_code=3, stderr=rb'kovrelctl: no such instance: "{instance}" \(.*\)\n',
            check=textfile('{instance}.prom', 0), requires=('tool:promtool',)))
    add(ctl('stat', *i, '--format', 'prometheus', '--output', '{workdir}/none/{instance}.prom',
            name='ctl: stat --output into a missing folder: 1, nothing left behind',
            hosts=[Host()], exit_code=1, stderr=rb'kovrelctl: cannot write [^\n]+\n',
            check=textfile('none/{instance}.prom', None)))
    # The first snapshot is out long before the second is due; the shrink
    # falls between them.
    snapshots = matches(literal(stat_text(FIXED)) + b'(\n' + literal(stat_text(FIXED)) + b')*')
    add(ctl('stat', *i, '--watch', '3', name='ctl: stat with the block shrunk under it: 5',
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
    # A stopped host: the printed watch says so ("up": false) and goes on,
    # waiting for a host under the name, until Ctrl+C.
    add(ctl('stat', *i, '--format', 'json', '--watch', '1',
            name='ctl: stat --watch says a host whose name was removed is gone',
            platforms=('posix',), hosts=[Host(gone=True)],
            stdin=[AwaitOutput(b'"up":true'), Control('unlink'), AwaitOutput(b'"up":false'),
                   Interrupt()],
            exit_code=-2, stderr=rb'kovrelctl: no such instance: [^\n]*\n',
            check=lambda out, ctx: [] if b'"up":false' in out else ['no snapshot said up false']))
    add(ctl('stat', *i, '--watch', '60', name='ctl: Ctrl+C ends stat --watch by SIGINT',
            platforms=('posix',), hosts=[Host()], stdin=[AwaitOutput(b'instance: '), Interrupt()],
            exit_code=-2, check=lambda out, ctx: [] if out.count(b'instance: ') == 1
            else ['not the one snapshot']))
    # A failed write to standard output is final: exit 1, one line on stderr.
    add(ctl('stat', *i, name='ctl: stat with stdout closed: 1', hosts=[Host()],
            stdout_mode='closed', exit_code=1, stderr=rb'kovrelctl: Write error: [^\n]+\n'))
    # A reader that went away (`| head`) ends it quietly: by SIGPIPE, as any
    # program in a pipe (-13), or with 1 where there is no such signal.
    for subcommand in (['stat', *i], ['stat', *i, '--watch', '0.1'], ['list']):
        for platform, code in (('posix', -13), ('win32', 1)):
            add(ctl(*subcommand, name='ctl: %s with its reader gone ends quietly: %d'
                    % (' '.join(subcommand[:1] + subcommand[3:]), code), platforms=(platform,),
                    hosts=[Host()], stdout_mode='reader-gone', exit_code=code, stderr=b''))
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
    # The console waits 200 ms at most for its turn: an exchange that ends
    # sooner (a reply 50 ms late) is not posted over.
    quick = ['--demo', '--reply-delay-ms', '50']
    add(Scenario('relay: the console takes its turn after kovrelctl',
                 hosts=[Host(quick, command=command_field(b':b1'))],
                 stdin=[first, Await('command :a1'), b':b1\nQUIT\n'],
                 stdout=console_text(b'ALL', relayed(b'Unknown command: :b1'), QUIT)))
    # ... and never longer: kovrelctl waits for a reply that does not come
    # (until the host is told to write one). A plain line goes at once, a
    # ":" line after 200 ms; the reply then answers both programs alike,
    # which is what the turn no longer keeps apart.
    for line, reply in ((b'disconnect', b''), (b':y', b'done')):
        holder = Companion(['send', '-i', '{instance}', '--timeout', '0', ':x'],
                           stdout=b'done\n')
        add(Scenario('relay: "%s" is posted while kovrelctl waits for ever' % line.decode(),
                     hosts=[Host(['--empty', '--no-reply'], command=command_field(line),
                                 reply=reply_field(b'done'))],
                     stdin=[holder, Await('command :x'), line + b'\n',
                            Await('command ' + line.decode()), Pause(), Control('set Reply=done'),
                            b'QUIT\n'],
                     stdout=console_text(b'ALL', relayed(reply), QUIT)))
    # A host that guards its single instance with flock on its object.
    add(ctl('send', *i, ':x', name='ctl: a host flocking its object does not hold send up',
            platforms=('posix',), hosts=[Host(['--empty', '--flock', '--reply', 'done'])],
            stdout=b'done\n'))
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
    # Where some process may not be looked at (another user's; a sandbox's
    # init), the list says it may hold more.
    # Other scenarios' kovrelctl may map the block at the same moment.
    ours = rb'(\d+ kovrelctl(-serve)?, )*'
    mapped_by = (rb"mapped by: " + ours + rb"\d+ bramlink-sim(, " + ours + rb"\d+ kovrelctl(-serve)?)?"
                 rb"(; maybe more: other users' processes cannot be looked at)?\n")
    add(ctl('check', *i, name='ctl: check a global instance', platforms=('posix',),
            hosts=[Host()],
            check=matches(b'instance: {instance}\n' + (tries('granted')) +
                          rb'access: ALL\nstate: up\nname: Global\\BRAMLINK_IO{instance}\n' + mapped_by)))
    add(ctl('check', *i, name='ctl: check a global instance (Windows)', platforms=('win32',),
            hosts=[Host()],
            check=matches(b'instance: {instance}\n' + tries('granted') +
                          rb'access: ALL\nstate: up\nname: Global\\BRAMLINK_IO{instance}\n')))
    # A console still on the block of a host that was replaced maps the
    # dead object: it is no mapper of the one under the name now.
    add(Scenario('ctl: check names the mappers of the object under the name now',
                 platforms=('posix',), hosts=[Host(gone=True), Host(later=True)],
                 stdin=[b'mark\n', Await('command mark'), Control('unlink'), StartHost(1),
                        Companion(['check', '-i', '{instance}'], pattern=True, wait=True,
                                  stdout=b'instance: {instance}\n' + tries('granted') +
                                  rb'access: ALL\nstate: up\nname: Global\\BRAMLINK_IO{instance}\n' +
                                  mapped_by),
                        b'QUIT\n'],
                 stdout=console_text(b'ALL', relayed(), QUIT)))
    add(ctl('check', *i, name='ctl: check a local instance', hosts=[Host(local=True)],
            check=matches(b'instance: {instance}\n' + (
                tries('no such object', 'no such object', 'no such object', 'granted')) +
                rb'access: ALL\nstate: up\nname: BRAMLINK_IO{instance}\n(' + mapped_by + b')?')))
    add(ctl('check', *i, name='ctl: check an object smaller than 984 bytes: 5',
            platforms=('posix',), hosts=[Host(['--size', '983'])], exit_code=5,
            check=matches(b'instance: {instance}\n' + (
                tries(*['smaller than 984 bytes'] * 3 + ['no such object'] * 3)) +
                b'access: NONE\nstate: unusable\n')))
    add(ctl('check', *i, name='ctl: check an object of another user: 4',
            platforms=('posix',), hosts=[Host(['--permissions', '0666'], run_as='nobody')],
            exit_code=4,
            check=matches(b'instance: {instance}\n' + (
                tries(*['owned by another user'] * 3 + ['no such object'] * 3)) +
                b'access: NONE\nstate: access denied\n')))
    add(ctl('check', *i, name='ctl: check without an instance: 3', exit_code=3,
            check=matches(b'instance: {instance}\n' + (tries(*['no such object'] * 6)) +
                          b'access: NONE\nstate: absent\n')))
    add(ctl('check', *i, '--format', 'json', name='ctl: check json', hosts=[Host(local=True)],
            check=both(json_fields(dict(instance='{instance}', access='ALL', schema_version=1,
                                        name='BRAMLINK_IO{instance}')),
                       schema_valid('check')),
            requires=('python:jsonschema',)))

    # --- list ------------------------------------------------------------------
    fixed = dict(size=984, struct_version=1, program_version=0x0405,
                 program_version_text='4.5', schema_version=1)
    add(ctl('list', '--format', 'json', name='ctl: list global and local instances',
            platforms=('posix',), requires=('python:jsonschema',),
            hosts=[Host(suffix='{instance}g'), Host(local=True, suffix='{instance}l')],
            check=lambda out, ctx: schema_valid('list')(out, ctx) + listed(dict(fixed, name='Global\\BRAMLINK_IO{instance}g',
                              instance='{instance}g', scope='global', access='ALL',
                              mappers=['bramlink-sim']),
                         dict(fixed, name='BRAMLINK_IO{instance}l', instance='{instance}l',
                              scope='local', access='ALL', mappers=['bramlink-sim']))(out, ctx)))
    add(ctl('list', '--format', 'json', name='ctl: list global and local instances (Windows)',
            platforms=('win32',),
            hosts=[Host(suffix='{instance}g'), Host(local=True, suffix='{instance}l')],
            check=listed(dict(name='Global\\BRAMLINK_IO{instance}g', instance='{instance}g',
                              scope='global', access='ALL', struct_version=1),
                         dict(name='BRAMLINK_IO{instance}l', instance='{instance}l',
                              scope='local', access='ALL', struct_version=1))))
    add(ctl('list', '--format', 'json', name='ctl: list an undersized and a foreign object',
            platforms=('posix',),
            hosts=[Host(['--size', '983'], suffix='{instance}s'),
                   Host(['--permissions', '0666'], run_as='nobody', suffix='{instance}o')],
            check=listed(dict(name='Global\\BRAMLINK_IO{instance}s', access='NONE',
                              problem='smaller than 984 bytes', size=983, struct_version=None),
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
                          rb'{instance}\nscope: global\naccess: ALL\nstate: up\nsize: 984\n'
                          rb'StructVersion: 1\nProgramVersion: 4\.5\nowner: [^\n]+\n'
                          + mapped_by + rb'(\n.*)?')))
    return S
