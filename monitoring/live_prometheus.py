"""What the tests against a real Prometheus share: `kovrelctl serve` started
on a free port, the fleet example's configuration with this run's paths and
a 1 s scrape, Prometheus started on it, and its HTTP API."""
import argparse
import json
import os
import re
import socket
import subprocess
import time
import urllib.error
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))


class Failed(Exception):
    pass


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def fleet_config(work, targets_dir):
    """The fleet example with this run's paths and a 1 s scrape interval."""
    with open(os.path.join(HERE, 'fleet', 'prometheus.yml'), encoding='utf-8') as f:
        text = f.read()
    replacements = [
        ('/etc/prometheus/bramlink-targets/*.yml', os.path.join(targets_dir, '*.yml')),
        ('/usr/share/kovrel/monitoring/alerts.yml', os.path.join(HERE, 'alerts.yml')),
        ('scrape_interval: 15s', 'scrape_interval: 1s'),
        ('evaluation_interval: 15s', 'evaluation_interval: 1s'),
    ]
    for old, new in replacements:
        if old not in text:
            raise Failed('fleet/prometheus.yml no longer holds %r' % old)
        text = text.replace(old, new)
    path = os.path.join(work, 'prometheus.yml')
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)
    return path


def api(port, path, **params):
    url = 'http://127.0.0.1:%d%s?%s' % (port, path, urllib.parse.urlencode(params, doseq=True))
    try:
        with urllib.request.urlopen(url, timeout=10) as response:
            answer = json.load(response)
    except urllib.error.HTTPError as error:
        answer = {'error': error.read().decode('utf-8', 'replace')}
    if answer.get('status') != 'success':
        raise Failed('%s: %r' % (url, answer))
    return answer['data']


def query(port, expr):
    return api(port, '/api/v1/query', query=expr)['result']


def wait_for(what, test, timeout):
    deadline = time.monotonic() + timeout
    while True:
        try:
            if test():
                return
        except (OSError, Failed):
            pass
        if time.monotonic() > deadline:
            raise Failed('%s within %d s' % (what, timeout))
        time.sleep(0.5)




def start_serve(argv):
    """`kovrelctl serve --listen 127.0.0.1:0 ...` (argv up to serve, with any
    launcher before it): the process and its HOST:PORT."""
    serve = subprocess.Popen(argv + ['--listen', '127.0.0.1:0'], stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    line = serve.stderr.readline().decode('utf-8', 'replace').strip()
    match = re.fullmatch(r'kovrelctl: serving http://(127\.0\.0\.1:\d+)/metrics', line)
    if not match:
        serve.kill()
        serve.wait()
        raise Failed('serve did not start: %r' % line)
    return serve, match.group(1)


def start_prometheus(prometheus, promtool, work, targets):
    """Prometheus on the fleet example, scraping `targets` (HOST:PORT, labelled
    site=test) every second and evaluating the rules every second; returns
    the process and its port once it is ready."""
    targets_dir = os.path.join(work, 'targets')
    os.mkdir(targets_dir)
    with open(os.path.join(targets_dir, 'test.yml'), 'w', encoding='utf-8') as f:
        f.write('- targets: [%s]\n  labels: {site: test}\n'
                % ', '.join("'%s'" % target for target in targets))
    config = fleet_config(work, targets_dir)
    lint = subprocess.run([promtool, 'check', 'config', config], capture_output=True, text=True)
    if lint.returncode != 0:
        raise Failed('promtool check config: %s%s' % (lint.stdout, lint.stderr))
    port = free_port()
    log_path = os.path.join(work, 'prometheus.log')
    with open(log_path, 'wb') as log:
        process = subprocess.Popen(
            [prometheus, '--config.file', config, '--storage.tsdb.path',
             os.path.join(work, 'data'), '--web.listen-address', '127.0.0.1:%d' % port],
            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
    try:
        wait_for('Prometheus ready', lambda: urllib.request.urlopen(
            'http://127.0.0.1:%d/-/ready' % port, timeout=2).status == 200, 60)
    except Failed:
        print_log(work)
        process.kill()
        process.wait()
        raise
    return process, port


def print_log(work):
    with open(os.path.join(work, 'prometheus.log'), encoding='utf-8', errors='replace') as f:
        print(f.read()[-3000:])


def program_arguments(description):
    """The programs every such test runs: kovrelctl, the stand-in host,
    Prometheus and promtool."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument('--kovrelctl', required=True)
    parser.add_argument('--host', required=True, help='bramlink-sim')
    parser.add_argument('--prometheus', default='prometheus')
    parser.add_argument('--promtool', default='promtool')
    return parser
