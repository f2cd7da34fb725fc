#!/usr/bin/env python3
"""Counts what the last CTest run of a build folder ran, from its log: the CTest tests and,
inside them, every GoogleTest case by program and name, with how it ended. The same cases run
whether CTest starts one process per case or per suite, so two runs compare by these counts, and
by the lists `--list` prints (one line a case: program, case, result).

usage: count-test-cases.py BUILD_DIR [--list]
"""
import collections
import os
import re
import sys

# A case's own result line; the summary at the end repeats names without the time.
RESULT = re.compile(r"\[ +(OK|FAILED|SKIPPED) +\] (\S+?)(?:, where .*)? \(\d+ ms\)$")
STARTED = re.compile(r"\[ RUN      \] (\S+)$")
COMMAND = re.compile(r'^Command: "([^"]+)"')


def read_log(path):
    tests = {}  # CTest test -> its result
    gtest = set()  # the CTest tests that ran GoogleTest cases
    cases = {}  # (program, case) -> OK, FAILED, SKIPPED or "no result" (the process died)
    name = program = None
    with open(path, errors="replace") as log:
        for line in log:
            line = line.rstrip("\n")
            heading = re.match(r"^\d+/\d+ Test: (.+)$", line)
            if heading:
                name, program = heading.group(1), None
                tests[name] = "no result"
                continue
            command = COMMAND.match(line)
            if command and name:
                program = os.path.basename(command.group(1))
                continue
            started = STARTED.search(line)
            if started and program:
                cases.setdefault((program, started.group(1)), "no result")
                gtest.add(name)
                continue
            result = RESULT.search(line)
            if result and program:
                cases[(program, result.group(2))] = result.group(1)
                continue
            if name and line.startswith("Test ") and not line.startswith("Test time"):
                tests[name] = line[len("Test "):].rstrip(".")
    return tests, gtest, cases


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    tests, gtest, cases = read_log(os.path.join(sys.argv[1], "Testing", "Temporary", "LastTest.log"))
    if "--list" in sys.argv[2:]:
        for (program, case), result in sorted(cases.items()):
            print(f"{program} {case} {result}")
        return
    outcomes = collections.Counter(tests.values())
    print(f"CTest tests: {len(tests)} (" +
          ", ".join(f"{n} {r.lower()}" for r, n in sorted(outcomes.items())) + ")")
    results = collections.Counter(cases.values())
    programs = {program for program, _ in cases}
    print(f"GoogleTest cases: {len(cases)} in {len(programs)} programs (" +
          ", ".join(f"{n} {r.lower()}" for r, n in sorted(results.items())) + ")")
    others = sorted(set(tests) - gtest)
    print(f"Other CTest tests: {len(others)} ({', '.join(others)})")


if __name__ == "__main__":
    main()
