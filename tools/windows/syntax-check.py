#!/usr/bin/env python3
"""Compiles every source of a configured Windows build with -fsyntax-only and lists the errors.

    tools/windows/syntax-check.py BUILD_DIR [--stub-missing] [FILE...]

Every translation unit of BUILD_DIR/compile_commands.json (or only the FILEs given) is checked on
its own, whatever the build order: a file that fails does not hide the files of the libraries built
on top of it. A source that includes its own ".moc" file gets it from the build machine's moc.
With --stub-missing, a system header the target lacks is replaced by an empty one (again and again,
until none is missing), so that the calls behind a missing header are listed too; those later
errors can follow from the empty header and are marked so.
Prints each failing file with its errors, then one line per file; exits 1 when any file fails.
"""
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

MOC = '/usr/lib/qt6/libexec/moc'
JOBS = int(os.environ.get('ORLAKT_WINDOWS_JOBS', '6'))


def syntax_command(entry, extra):
    args = shlex.split(entry['command'])
    out, skip = [], False
    for a in args:
        if skip:
            skip = False
        elif a == '-o':
            skip = True
        elif a not in ('-c', entry['file']):
            out.append(a)
    return out[:1] + extra + out[1:] + ['-fsyntax-only', entry['file']]


def check(entry, work, stubs):
    source = entry['file']
    extra = []
    mocs = re.findall(r'#include "([^"]+\.moc)"', open(source, encoding='utf-8', errors='replace').read())
    if mocs:
        inc = os.path.join(work, 'moc', source.strip('/').replace('/', '_'))
        os.makedirs(inc, exist_ok=True)
        flags = syntax_command(entry, [])
        flags = [a for a in flags if a.startswith(('-I', '-D'))] + \
                ['-I' + flags[i + 1] for i, a in enumerate(flags) if a == '-isystem']
        for m in mocs:
            subprocess.run([MOC] + flags + ['-o', os.path.join(inc, m), source], capture_output=True)
        extra.append('-I' + inc)
    if stubs:
        extra += ['-idirafter', stubs]
    r = subprocess.run(syntax_command(entry, extra), capture_output=True, text=True, cwd=entry['directory'])
    return r.returncode, r.stderr


def main():
    argv = sys.argv[1:]
    stub_missing = '--stub-missing' in argv
    argv = [a for a in argv if a != '--stub-missing']
    if not argv:
        sys.exit(__doc__)
    build = os.path.abspath(argv[0])
    only = {os.path.abspath(f) for f in argv[1:]}
    entries = [e for e in json.load(open(os.path.join(build, 'compile_commands.json')))
               if not e['file'].startswith(build + '/') and (not only or e['file'] in only)]
    with tempfile.TemporaryDirectory() as work:
        stubs = os.path.join(work, 'stubs') if stub_missing else None
        stubbed = []
        results = [None] * len(entries)
        todo = list(range(len(entries)))
        missing_header = r'fatal error: (\S+): No such file or directory'
        while True:
            with ThreadPoolExecutor(JOBS) as pool:
                for i, result in zip(todo, pool.map(lambda i: check(entries[i], work, stubs), todo)):
                    results[i] = result
            missing = sorted({m for _, err in results for m in re.findall(missing_header, err)})
            if not stub_missing or not missing:
                break
            # Again only the files that stopped at a missing header.
            todo = [i for i, (_, err) in enumerate(results) if re.search(missing_header, err)]
            for header in missing:
                os.makedirs(os.path.dirname(os.path.join(stubs, header)), exist_ok=True)
                open(os.path.join(stubs, header), 'w').close()
            stubbed += missing
    root = os.path.commonpath([e['file'] for e in entries]) + '/' if entries else ''
    failed = [(e['file'], err) for e, (rc, err) in zip(entries, results) if rc]
    for source, err in failed:
        print('===', source.replace(root, ''))
        print(err.replace(root, ''))
    if stubbed:
        print('headers the target lacks (stubbed, later errors may follow from that):', ' '.join(stubbed))
    for source, err in failed:
        print('%4d errors  %s' % (len(re.findall(r'\b(?:fatal )?error: ', err)), source.replace(root, '')))
    print('%d files checked, %d failed' % (len(entries), len(failed)))
    sys.exit(1 if failed else 0)


if __name__ == '__main__':
    main()
