#!/usr/bin/env python3
"""Runs clang-tidy's naming check (.clang-tidy) over every C++ source of the project in a build folder.

Usage: tools/check-names.py [BUILD_DIR]   (default out; the folder must have been built: the check reads
its compile_commands.json, its generated headers and the compiler's dependency files)

A file whose own text, the project headers it includes (from the compiler's dependency file), its
compile command and .clang-tidy are unchanged since it last passed is not checked again: the passes
are kept in ~/.cache/korvex-tool/names-checked (XDG_CACHE_HOME), keyed without the checkout's own
path, so that a fresh clone on the same machine reuses them. Exit status 1 when any name breaks the
rule, with clang-tidy's messages on stderr.
"""
import concurrent.futures
import hashlib
import json
import os
import shlex
import subprocess
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, 'out'))
database = os.path.join(build, 'compile_commands.json')
if not os.path.exists(database):
    sys.exit(f'check-names: {database} is missing: build first (tools/build.sh)')
cache_home = os.environ.get('XDG_CACHE_HOME') or os.path.join(os.path.expanduser('~'), '.cache')
checked_dir = os.path.join(cache_home, 'korvex-tool', 'names-checked')
os.makedirs(checked_dir, exist_ok=True)
own = tuple(os.path.join(root, d) + os.sep for d in ('src', 'tests', 'bench', 'fuzz'))
with open(os.path.join(root, '.clang-tidy'), 'rb') as f:
    config = f.read()


def project_deps(entry):
    """The project's own files this translation unit reads, from the compiler's dependency file."""
    args = shlex.split(entry['command'])
    obj = args[args.index('-o') + 1] if '-o' in args else None
    deps = {entry['file']}
    if obj:
        depfile = os.path.join(entry['directory'], obj + '.d')
        try:
            with open(depfile, encoding='utf-8', errors='replace') as f:
                text = f.read().replace('\\\n', ' ')
            for word in text.split(':', 1)[-1].split():
                path = os.path.normpath(os.path.join(entry['directory'], word))
                if path.startswith(own):
                    deps.add(path)
        except OSError:
            pass
    return sorted(deps)


def key(entry):
    h = hashlib.sha256(config)
    # The same tree checked out elsewhere gives the same key.
    h.update(entry['command'].replace(build, '@build').replace(root, '@root').encode())
    for path in project_deps(entry):
        h.update(os.path.relpath(path, root).encode())
        try:
            with open(path, 'rb') as f:
                h.update(f.read())
        except OSError:
            h.update(b'missing')
    return h.hexdigest()


def check(entry):
    stamp = os.path.join(checked_dir, key(entry))
    if os.path.exists(stamp):
        return entry['file'], 0, ''
    run = subprocess.run(['clang-tidy', '--quiet', '-p', build, entry['file']], capture_output=True, text=True)
    if run.returncode == 0:
        open(stamp, 'w').close()
    # clang-tidy prints "N warnings generated" and similar on stderr; only the findings matter.
    return entry['file'], run.returncode, run.stdout


with open(database) as f:
    entries = [e for e in json.load(f) if e['file'].startswith(own) and '_autogen' not in e['file']]
# One check per source file (a file compiled into several targets is read once).
unique = {}
for e in entries:
    unique.setdefault(e['file'], e)
failed = 0
with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
    for path, code, out in pool.map(check, unique.values()):
        if code != 0:
            failed += 1
            sys.stderr.write(out)
print(f'check-names: {len(unique)} files, {failed} with names that break the rule (.clang-tidy)')
sys.exit(1 if failed else 0)
