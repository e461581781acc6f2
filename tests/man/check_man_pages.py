#!/usr/bin/env python3
"""Keeps the manual pages true to the programs.

For each program with a --help: every option, every subcommand (with the
options of its own --help) and every exit code that the help names appears
in the page; each subcommand's synopsis names its options and their values,
and each subcommand is described once. Each page also formats without a warning from groff, and the
console's page shows the usage line the console prints.
"""
import argparse
import re
import shutil
import subprocess
import sys


def run(command, stdin=b''):
    return subprocess.run(command, input=stdin, capture_output=True, timeout=30).stdout.decode()


def page_sections(path):
    """The page's sections by heading, in words as a reader sees them:
    roff's escapes, fonts and macro names gone."""
    with open(path, encoding='utf-8') as f:
        text = f.read()
    sections = {}
    for part in re.split(r'^\.SH ', text, flags=re.M)[1:]:
        heading, _, body = part.partition('\n')
        body = re.sub(r'\\f[BIRP]', '', body)
        body = body.replace('\\-', '-').replace('\\e', '\\')
        # A macro line's arguments read as words; drop the macro name.
        body = re.sub(r'^\.[A-Za-z]{1,2} ?', '', body, flags=re.M).replace('"', '')
        sections[heading.strip('"')] = body
    return sections


def synopsis_forms(sections, program):
    """The SYNOPSIS's forms by subcommand (a subcommand may have several),
    each as one line of words."""
    forms = {}
    # A .br between two forms is left as an empty line.
    for form in re.split(r'\n\s*\n', sections.get('SYNOPSIS', '')):
        words = ' '.join(form.split())
        match = re.match(r'%s (\w+)' % re.escape(program), words)
        if match:
            forms[match.group(1)] = forms.get(match.group(1), '') + ' ' + words
    return forms


def option_heads(help_text):
    """Each option line of a --help: its names and the values a `a|b` list
    gives it (`--format text|json`)."""
    heads = []
    for line in help_text.splitlines():
        stripped = line.strip()
        if not stripped.startswith('-'):
            continue
        head = re.split(r'\s{2,}', stripped)[0]
        names = re.findall(r'(?<![\w-])(--?[A-Za-z][\w.-]*)', head.split(' ')[0])
        values = re.findall(r'\b(\w+(?:\|\w+)+)\b', head)
        heads.append((names, values[0].split('|') if values else []))
    return heads


def help_items(help_text):
    """Options, subcommands and exit codes that one --help text names."""
    options, subcommands, codes = set(), [], set()
    part = ''
    for line in help_text.splitlines():
        stripped = line.strip()
        if re.match(r'^\S.*:$', line) or not stripped:
            part = line
            continue
        if stripped.startswith('-'):
            head = re.split(r'\s{2,}', stripped)[0]
            options.update(re.findall(r'(?<![\w-])(--?[A-Za-z][\w.-]*)', head))
        elif part == 'Subcommands:' and stripped:
            subcommands.append(stripped.split()[0])
        elif part == 'Exit codes:' and re.match(r'\d+\s', stripped):
            codes.add(stripped.split()[0])
    return options, subcommands, codes


def check(name, program, page, problems):
    sections = page_sections(page)
    help_text = run([program, '--help'])
    if not help_text:
        problems.append('%s --help printed nothing' % name)
        return
    options, subcommands, codes = help_items(help_text)
    forms = synopsis_forms(sections, name)
    for sub in subcommands:
        if not re.search(r'(^|\s)%s(\s|$)' % re.escape(sub), sections.get('SYNOPSIS', '')):
            problems.append('%s: subcommand %s is not in the SYNOPSIS' % (page, sub))
        # Each item's .TP is left as an empty line before its name.
        described = len(re.findall(r'(?:^|\n)\n%s\n' % re.escape(sub),
                                   sections.get('COMMANDS', '')))
        if 'COMMANDS' in sections and described != 1:
            problems.append('%s: subcommand %s is described %d times under COMMANDS'
                            % (page, sub, described))
        sub_help = run([program, sub, '--help'])
        for names, values in option_heads(sub_help):
            if '--help' in names:
                continue
            words = set(re.split(r'[\s\[\]|]+', forms.get(sub, '')))
            if not words & set(names):
                problems.append('%s: the SYNOPSIS of %s lacks %s' % (page, sub, names[-1]))
            for value in values:
                if value not in words:
                    problems.append('%s: the SYNOPSIS of %s lacks %s %s'
                                    % (page, sub, names[-1], value))
        sub_options, _, sub_codes = help_items(sub_help)
        options |= sub_options
        codes |= sub_codes
    for option in sorted(options):
        if not re.search(r'(?<![\w-])%s(?![\w-])' % re.escape(option), sections.get('OPTIONS', '')):
            problems.append('%s: option %s of --help is not under OPTIONS' % (page, option))
    status = sections.get('EXIT STATUS', '')
    for code in sorted(codes, key=int):
        if not re.search(r'^%s$' % code, status, re.M):
            problems.append('%s: exit code %s of --help is not under EXIT STATUS' % (page, code))


def lint(page, problems):
    groff = shutil.which('groff')
    if not groff:
        return
    result = subprocess.run([groff, '-man', '-ww', '-z', page], capture_output=True, text=True)
    if result.returncode != 0 or result.stderr:
        problems.append('%s: groff warns: %s' % (page, result.stderr.strip()))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--pages', required=True, help='the folder of the built pages')
    parser.add_argument('--kovrel', required=True)
    parser.add_argument('--host', required=True, help='bramlink-sim')
    parser.add_argument('--kovrelctl', default='')
    args = parser.parse_args()
    problems = []
    pages = {'kovrel': args.kovrel, 'bramlink-sim': args.host}
    if args.kovrelctl:
        pages['kovrelctl'] = args.kovrelctl
    for name, program in pages.items():
        page = '%s/%s.1' % (args.pages, name)
        lint(page, problems)
        if name != 'kovrel':
            check(name, program, page, problems)
    # The console has no --help: its banner's usage line stands for it. The
    # instance is one nobody publishes, so it reports NONE and ends.
    banner = run([args.kovrel, 'man-page-test-none'], stdin=b'QUIT\n')
    usage = re.search(r'^> (\S+) (.*?)\r?$', banner, re.M)
    synopsis = page_sections(args.pages + '/kovrel.1').get('SYNOPSIS', '')
    synopsis = re.sub(r'\[ | \]', lambda m: m.group(0).strip(), ' '.join(synopsis.split()))
    if not usage or synopsis != 'kovrel ' + usage.group(2):
        problems.append('kovrel.1: SYNOPSIS %r is not the usage line of the banner %r'
                        % (synopsis, usage.group(0) if usage else banner[:200]))
    for problem in problems:
        print(problem)
    print('%d pages checked, %d problems' % (len(pages), len(problems)))
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
