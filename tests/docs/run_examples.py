#!/usr/bin/env python3
"""Runs the shell examples of the Markdown documents as a user would.

A fenced block whose language is `sh` or `console` is an example:

    ```sh               run with bash (-e, pipefail); it must end with 0
    ```console          `$ ` lines are commands, the other lines their output
                        (standard output and error, CR removed), compared
    ```sh no-run        builds, installs, Windows: parsed by bash, and every
                        scripts/ file and --preset it names must exist

After the language, `no-host` runs the block with no host; otherwise a
bramlink-sim publishes instance 7 (`Global\\BRAMLINK_IO7`), with `--demo`
unless `fixed-host` asks for the fixed values. `numbers-vary` lets the
numbers in a console block's output differ (the demo's rates and times).

Each block runs in a temporary folder that is also HOME, with kovrel,
kovrelctl and bramlink-sim first on the PATH, in a mount namespace of its
own: /dev/shm and /var/lib are empty folders there, so the examples use the
names and paths a user would and meet nobody else's objects.
"""
import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                '..', '..', 'tools', 'bramlink_sim'))
from sim_host import SimHost  # noqa: E402

ISOLATED = 'KOVREL_EXAMPLES_ISOLATED'
SKIP = 77  # the CTest entry's SKIP_RETURN_CODE
FENCE = re.compile(r'^```(sh|console)([^\n]*)\n(.*?)^```$', re.M | re.S)


class Example:
    def __init__(self, path, line, language, flags, text):
        self.path, self.line, self.language, self.text = path, line, language, text
        self.flags = set(flags.split())

    def __str__(self):
        return '%s:%d' % (self.path, self.line)


def examples(root, documents):
    for document in documents:
        with open(os.path.join(root, document), encoding='utf-8') as f:
            text = f.read()
        for match in FENCE.finditer(text):
            line = text.count('\n', 0, match.start()) + 1
            yield Example(document, line, match.group(1), match.group(2), match.group(3))


def isolate(argv):
    """Runs this script again in a mount namespace of its own (as root, or
    as a user namespace's root); returns its exit code, or None when the
    system allows neither."""
    env = dict(os.environ, **{ISOLATED: '1'})
    for unshare in (['unshare', '--mount', '--propagation', 'private'],
                    ['unshare', '--user', '--map-root-user', '--mount', '--propagation', 'private']):
        probe = subprocess.run(unshare + ['true'], capture_output=True)
        if probe.returncode == 0:
            return subprocess.run(unshare + [sys.executable] + argv, env=env).returncode
    return None


def checked_names(example, root):
    """no-run: the scripts and presets a block names must exist."""
    problems = []
    for script in re.findall(r'(?<![\w/.-])(scripts/[\w./-]+)', example.text):
        if not os.path.exists(os.path.join(root, script)):
            problems.append('names %s, which does not exist' % script)
    with open(os.path.join(root, 'CMakePresets.json'), encoding='utf-8') as f:
        presets = set(re.findall(r'"name": "([\w-]+)"', f.read()))
    for preset in re.findall(r'--preset[ =]([\w-]+)', example.text):
        if preset not in presets:
            problems.append('names the preset %s, which does not exist' % preset)
    return problems


def console_script(text):
    """The commands of a console block, and the output it shows."""
    commands, expected = [], []
    for line in text.splitlines():
        if line.startswith('$ '):
            commands.append(line[2:])
        elif commands and commands[-1].endswith('\\'):
            commands.append(line)
        else:
            expected.append(line)
    return '\n'.join(commands) + '\n', '\n'.join(expected)


def loose(text):
    return re.sub(r'\d+', '0', text)


def run_example(example, args, bin_dir):
    if 'no-run' in example.flags:
        result = subprocess.run(['bash', '-n'], input=example.text.encode(), capture_output=True)
        problems = [result.stderr.decode().strip()] if result.returncode else []
        return problems + checked_names(example, args.root)

    work = tempfile.mkdtemp(prefix='kovrel-example.')
    env = dict(os.environ, HOME=work, PATH=bin_dir + os.pathsep + os.environ['PATH'],
               LC_ALL='C.UTF-8')
    env.pop('CI', None)
    host = None
    try:
        if 'no-host' not in example.flags:
            options = [] if 'fixed-host' in example.flags else ['--demo']
            host = SimHost(args.host, 'Global\\BRAMLINK_IO7', options, label='host')
        if example.language == 'sh':
            script, expected = example.text, None
        else:
            script, expected = console_script(example.text)
        # From a file, with no input: a program in the example that reads
        # its standard input must not read the example's next lines.
        script_path = os.path.join(work, '.example.sh')
        with open(script_path, 'w', encoding='utf-8') as f:
            f.write(script)
        result = subprocess.run(['bash', '-o', 'pipefail'] + (['-e'] if expected is None else [])
                                + [script_path], stdin=subprocess.DEVNULL, cwd=work, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
        output = result.stdout.decode(errors='replace').replace('\r', '')
        # Trailing blanks are the editor's, not the example's.
        output = '\n'.join(line.rstrip() for line in output.rstrip('\n').split('\n'))
        expected = expected and '\n'.join(line.rstrip() for line in expected.split('\n'))
        if example.language == 'sh':
            if result.returncode != 0:
                return ['ended with %d:\n%s' % (result.returncode, output)]
            return []
        same = (loose(output) == loose(expected) if 'numbers-vary' in example.flags
                else output == expected)
        return [] if same else ['shows other output; it gives:\n' + output]
    finally:
        if host:
            host.kill()
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--root', required=True, help='the source tree')
    parser.add_argument('--kovrel', required=True)
    parser.add_argument('--kovrelctl', required=True)
    parser.add_argument('--host', required=True, help='bramlink-sim')
    parser.add_argument('documents', nargs='*',
                        help='Markdown files, relative to --root (default: README.md, '
                             'docs/*.md and the README.md of each tool)')
    args = parser.parse_args()

    if not os.environ.get(ISOLATED):
        code = isolate(sys.argv)
        if code is not None:
            return code
        print('no mount namespace can be made here: the examples cannot run')
        return 1 if os.environ.get('CI') == 'true' else SKIP
    for folder in ('/dev/shm', '/var/lib'):
        subprocess.run(['mount', '-t', 'tmpfs', 'tmpfs', folder], check=True)

    documents = args.documents or sorted(
        os.path.relpath(path, args.root) for pattern in ('README.md', 'docs/*.md', 'tools/*/README.md')
        for path in glob.glob(os.path.join(args.root, pattern)))
    bin_dir = tempfile.mkdtemp(prefix='kovrel-example-bin.')
    for name, program in (('kovrel', args.kovrel), ('kovrelctl', args.kovrelctl),
                          ('bramlink-sim', args.host)):
        os.symlink(os.path.abspath(program), os.path.join(bin_dir, name))
    failures = ran = 0
    for example in examples(args.root, documents):
        ran += 1
        problems = run_example(example, args, bin_dir)
        for problem in problems:
            print('%s: %s' % (example, problem))
        failures += bool(problems)
    shutil.rmtree(bin_dir)
    print('%d examples, %d failed' % (ran, failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
