#!/usr/bin/env python3
"""Every alert of alerts.yml carries what a receiver shows and routes on: a
severity of critical or warning, a summary, a description, and a runbook_url
that names a section of docs/runbook.md."""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def main():
    with open(os.path.join(HERE, 'alerts.yml'), encoding='utf-8') as f:
        rules = re.split(r'^\s+- alert: ', f.read(), flags=re.M)[1:]
    with open(os.path.join(ROOT, 'docs', 'runbook.md'), encoding='utf-8') as f:
        sections = {line[3:].strip().lower() for line in f if line.startswith('## ')}
    problems = []
    for rule in rules:
        name = rule.split('\n', 1)[0].strip()
        fields = dict(re.findall(r'^\s+(\w+): (.*)$', rule, flags=re.M))
        if fields.get('severity') not in ('critical', 'warning'):
            problems.append('%s: severity %r' % (name, fields.get('severity')))
        for annotation in ('summary', 'description'):
            if len(fields.get(annotation, '').strip('"')) < 10:
                problems.append('%s: no %s' % (name, annotation))
        runbook = fields.get('runbook_url', '').strip('"')
        if runbook != 'docs/runbook.md#' + name.lower() or name.lower() not in sections:
            problems.append('%s: runbook_url %r names no section of docs/runbook.md'
                            % (name, runbook))
    for problem in problems:
        print(problem)
    print('%d alerts checked, %d problems' % (len(rules), len(problems)))
    return 1 if problems or not rules else 0


if __name__ == '__main__':
    sys.exit(main())
