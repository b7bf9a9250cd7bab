#!/usr/bin/env python3
"""Runs the test programs of the Windows build under Wine, as CTest would run them on Windows.

Usage: run_wine_tests.py BUILD_DIR [-R REGEX] [-E REGEX]

The tests, their scratch folders, environments and time limits come from CTest itself
(ctest --show-only=json-v1 in BUILD_DIR). Each runs as a Wine program in the prefix of WINEPREFIX,
whose wineserver the caller keeps running (wineserver -p): the Windows paths in its environment are
turned into Wine's (Z:\\...), QT_* variables (which Wine does not pass on) into WINEQT_*, and QtTest
writes its log to a file (Wine loses a redirected one). A test that outlives its time limit is stopped
with wineserver -k (a signal to the Wine process does not stop the Windows program), and the server is
started again for the next test. Prints one line per test and a summary as CTest does; the log of
each failed test follows it. Exit status 0 when every test passed.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import time

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
# Variables that hold folders of this machine.
PATH_VARIABLES = {"KORVEX_SOURCE_DIR", "KORVEX_BIN_DIR", "KORVEX_FIXTURES_DIR", "KORVEX_REFERENCE_DIR"}


def windows_path(path):
    """A path of this machine as Wine's Z: drive shows it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def windows_value(name, value):
    # With forward slashes, as Qt gives paths back on Windows too: a test joins "/examples/xif" to one.
    if name in PATH_VARIABLES:
        return ";".join(windows_path(p).replace("\\", "/") for p in value.split(":") if p)
    return value


def environment_of(test):
    env = {}
    for prop in test.get("properties", []):
        if prop["name"] == "ENVIRONMENT":
            for item in prop["value"]:
                name, _, value = item.partition("=")
                env[name] = value
        elif prop["name"] == "ENVIRONMENT_MODIFICATION":
            for item in prop["value"]:
                name, _, rest = item.partition("=")
                op, _, value = rest.partition(":")
                if op == "path_list_append":
                    env[name] = ":".join(p for p in (env.get(name, os.environ.get(name, "")), value) if p)
                elif op == "set":
                    env[name] = value
    result = {}
    for name, value in env.items():
        if name.startswith("QT_"):
            # Wine drops QT_* variables on the way to a Windows program; WINEQT_* arrives as QT_*.
            result["WINE" + name] = value
        else:
            result[name] = windows_value(name, value)
    return result


def prop(test, name, default=None):
    for p in test.get("properties", []):
        if p["name"] == name:
            return p["value"]
    return default


def restart_server():
    subprocess.run([WINESERVER, "-k"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run([WINESERVER, "-w"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    subprocess.run([WINESERVER, "-p"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("-R", dest="include")
    parser.add_argument("-E", dest="exclude")
    args = parser.parse_args()

    listing = subprocess.run(["ctest", "--test-dir", args.build_dir, "--show-only=json-v1"], check=True,
                             capture_output=True, text=True).stdout
    tests = json.loads(listing)["tests"]
    if args.include:
        tests = [t for t in tests if re.search(args.include, t["name"])]
    if args.exclude:
        tests = [t for t in tests if not re.search(args.exclude, t["name"])]
    logs = os.path.join(args.build_dir, "wine-test-logs")
    os.makedirs(logs, exist_ok=True)

    failed = []
    start_all = time.monotonic()
    width = max((len(t["name"]) for t in tests), default=10)
    for number, test in enumerate(tests, 1):
        name = test["name"]
        if "command" not in test:
            # CTest lists a test whose program was not built without a command.
            print(f"{number:3d}/{len(tests)} Test #{number}: {name} ***Not Run (the program was not built)", flush=True)
            failed.append((number, name, "Not Run", None))
            continue
        program = test["command"][0]
        workdir = prop(test, "WORKING_DIRECTORY", args.build_dir)
        limit = float(prop(test, "TIMEOUT", 1500))
        log = os.path.join(logs, name + ".txt")
        if os.path.exists(log):
            os.remove(log)
        env = dict(os.environ)
        env.update(environment_of(test))
        command = [WINE, program] + test["command"][1:] + ["-o", windows_path(log) + ",txt"]
        began = time.monotonic()
        outcome = "Passed"
        with open(os.path.join(logs, name + ".console"), "wb") as console:
            process = subprocess.Popen(command, cwd=workdir, env=env, stdin=subprocess.DEVNULL, stdout=console,
                                       stderr=subprocess.STDOUT)
            try:
                code = process.wait(timeout=limit)
                if code != 0:
                    outcome = "Failed"
            except subprocess.TimeoutExpired:
                outcome = "Timeout"
                restart_server()
                process.wait()
        took = time.monotonic() - began
        if outcome == "Passed" and not os.path.exists(log):
            outcome = "Failed"  # ended without its log: it did not run its cases
        line = f"{number:3d}/{len(tests)} Test #{number}: {name} "
        print(f"{line:.<{width + 24}} {'  ' if outcome == 'Passed' else '***'}{outcome} {took:7.2f} sec", flush=True)
        if outcome != "Passed":
            failed.append((number, name, outcome, log))
            for path in (log, os.path.join(logs, name + ".console")):
                if os.path.exists(path):
                    with open(path, errors="replace") as f:
                        text = f.read()
                    lines = [l for l in text.splitlines() if not l.startswith("PASS ")]
                    print("\n".join(lines[-60:]))

    total = time.monotonic() - start_all
    passed = len(tests) - len(failed)
    percent = 100 * passed // len(tests) if tests else 100
    print(f"\n{percent}% tests passed, {len(failed)} tests failed out of {len(tests)}\n")
    print(f"Total Test time (real) = {total:8.2f} sec")
    if failed:
        print("\nThe following tests FAILED:")
        for number, name, outcome, _ in failed:
            print(f"\t{number:3d} - {name} ({outcome})")
        # A disk that filled up makes every test that writes a file fail: say how much room is left.
        for place in (logs, os.environ.get("WINEPREFIX", "")):
            if place and os.path.isdir(place):
                print(f"Free disk space in {place}: {shutil.disk_usage(place).free / 2**30:.1f} GiB")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
