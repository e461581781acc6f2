#!/usr/bin/env python3
"""The monitoring files against a real Prometheus: the fleet example
(fleet/prometheus.yml, with file-based discovery) scrapes `kovrelctl serve`,
which serves a stand-in host; the alert rules load; and every variable and
panel query of the Grafana dashboard finds data."""
import json
import os
import re
import shutil
import sys
import tempfile
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'tools', 'bramlink_sim'))
from sim_host import SimHost, remove_leftovers, run_tag  # noqa: E402
from live_prometheus import (Failed, api, print_log, program_arguments,  # noqa: E402
                             query, start_prometheus, start_serve, wait_for)

# What Grafana puts in for its built-in variables. Scrapes come every second
# here, so these ranges hold several samples.
GRAFANA_BUILTINS = {'$__rate_interval': '10s', '$__interval': '1s', '$__range': '1m'}


def expand(expr, variables):
    for name, value in list(variables.items()) + list(GRAFANA_BUILTINS.items()):
        expr = expr.replace(name if name.startswith('$__') else '$' + name, value)
    left = re.findall(r'\$\w+', expr)
    if left:
        raise Failed('unknown variables %s in %s' % (left, expr))
    return expr


def check_variables(port, dashboard, variables):
    """Each query variable (label_values) lists the values this run serves."""
    problems = []
    for variable in dashboard['templating']['list']:
        if variable['type'] != 'query':
            continue
        match = re.fullmatch(r'label_values\((.+), (\w+)\)', variable['query']['query'])
        if not match:
            problems.append('variable %s: not a label_values query' % variable['name'])
            continue
        selector, label = expand(match.group(1), variables), match.group(2)
        values = api(port, '/api/v1/label/%s/values' % label, **{'match[]': selector})
        if variables[variable['name']] not in values:
            problems.append('variable %s: %r lacks %r' % (variable['name'], values,
                                                          variables[variable['name']]))
    return problems


def check_panels(port, dashboard, variables, exported):
    """`exported`: the exporter's own page. A family it leaves out (the
    mappers, where some process could not be looked at) has no data."""
    problems, checked = [], 0
    for panel in dashboard['panels']:
        for target in panel.get('targets', []):
            checked += 1
            expr = expand(target['expr'], variables)
            try:
                result = query(port, expr)
            except (OSError, Failed) as error:
                problems.append('panel "%s": %s: %s' % (panel['title'], expr, error))
                continue
            family = re.match(r'[a-z_]+', target['expr'])
            if not result and family and family.group(0) + '{' not in exported:
                continue
            if not result:
                problems.append('panel "%s": no data for %s' % (panel['title'], expr))
    return problems, checked


def check_rules(port):
    rules = [rule for group in api(port, '/api/v1/rules')['groups'] for rule in group['rules']]
    bad = [rule['name'] for rule in rules if rule.get('health') != 'ok']
    if not rules or bad:
        return ['alert rules: %d loaded, not healthy: %s' % (len(rules), bad)]
    return []


def main():
    parser = program_arguments(__doc__)
    o = parser.parse_args()

    remove_leftovers('dash')
    suffix = run_tag('dash')
    work = tempfile.mkdtemp(prefix='kovrel-dashboard.')
    host = serve = prometheus = None
    try:
        host = SimHost(o.host, 'Global\\BRAMLINK_IO' + suffix, ['--demo'])
        serve, target = start_serve([o.kovrelctl, 'serve', '-i', suffix])
        prometheus, port = start_prometheus(o.prometheus, o.promtool, work, [target])
        try:
            # Five scrapes of the instance: enough for every range in the panels.
            wait_for('five scrapes of %s' % target, lambda: any(
                float(r['value'][1]) >= 5 for r in query(
                    port, 'count_over_time(bramlink_up{suffix="%s", site="test"}[1m])' % suffix)),
                60)
        except Failed:
            print_log(work)
            raise

        with open(os.path.join(HERE, 'grafana', 'bramlink-dashboard.json'),
                  encoding='utf-8') as f:
            dashboard = json.load(f)
        # One value each, as a user picks them (a dot of the address matches itself).
        variables = {'job': 'bramlink', 'instance': target, 'suffix': suffix}
        problems = check_variables(port, dashboard, variables)
        with urllib.request.urlopen('http://%s/metrics' % target, timeout=10) as page:
            exported = page.read().decode('utf-8')
        panel_problems, checked = check_panels(port, dashboard, variables, exported)
        problems += panel_problems + check_rules(port)
        for problem in problems:
            print('FAIL ' + problem)
        print('%d panel queries and the variables checked against Prometheus, %d problems'
              % (checked, len(problems)))
        return 1 if problems else 0
    except Failed as error:
        print('FAIL %s' % error)
        return 1
    finally:
        for process in (prometheus, serve):
            if process:
                process.kill()
                process.wait()
        if host:
            host.kill()
        remove_leftovers('dash')
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
