#!/usr/bin/env python3
"""Makes the table of CI's step times in docs/testing.md from the log of one `.ci/run`: each
step's wall and CPU time and the machine's load average when it started. The table between the
two marker lines of the document is replaced; nothing else changes.

usage: ci-step-times.py CI_LOG [DOCUMENT] [--note TEXT]
       (bash .ci/run 2>&1 | tee ci.log, from a fresh clone with CCACHE_DISABLE=1)
"""
import re
import sys

BEGIN = "<!-- CI step times: scripts/ci-step-times.py writes this table -->"
END = "<!-- end of CI step times -->"
STEP = re.compile(r"^=== make (\S+) \(load (\S+) (\S+) (\S+)\)(?: beside make (\S+))?")
FAILED = re.compile(r"^make: \*\*\* .* Error \d+")
TIME = re.compile(r"^(\d+(?:\.\d+)?) s wall, (\d+(?:\.\d+)?) s user, (\d+(?:\.\d+)?) s system")
WHOLE = re.compile(r"^=== \.ci/run: (\d+) s wall")


def read_steps(path):
    """(step's label, load at start, wall s, CPU s, whether it passed) for each step, None times
    for a step that did not finish (the run was stopped in it); and the run's own wall time, when
    the log holds it."""
    steps = []
    started = None
    failed = False
    whole = None
    with open(path, errors="replace") as log:
        for line in log:
            step = STEP.match(line)
            if step:
                label = f"`make {step.group(1)}`"
                if step.group(5):
                    label += f" (beside `make {step.group(5)}`)"
                started = (label, step.group(2))
                failed = False
                continue
            end = WHOLE.match(line)
            if end:
                whole = float(end.group(1))
                continue
            failed = failed or bool(started and FAILED.match(line))
            time = TIME.match(line)
            if time and started:
                wall, user, system = (float(g) for g in time.groups())
                steps.append((started[0], started[1], wall, user + system, not failed))
                started = None
    if started:
        steps.append((started[0], started[1], None, None, False))
    return steps, whole


def minutes(seconds):
    seconds = round(seconds)
    return f"{seconds // 60}:{seconds % 60:02d}"


def table(steps, whole, note):
    rows = ["| CI step | wall | wall (s) | CPU (s) | load average at its start |",
            "|---|---:|---:|---:|---:|"]
    for name, load, wall, cpu, passed in steps:
        label = name
        if wall is None:
            rows.append(f"| {label} | did not finish | | | {load} |")
        else:
            ended = "" if passed else " (failed or stopped)"
            rows.append(f"| {label}{ended} | {minutes(wall)} | {wall:.0f} | {cpu:.0f} | {load} |")
    finished = [s for s in steps if s[4]]
    if whole is None:
        whole = sum(s[2] for s in finished)
    cpu = sum(s[3] for s in finished)
    name = "**`.ci/run`**" if len(finished) == len(steps) else "**the steps that passed**"
    rows.append(f"| {name} | **{minutes(whole)}** | **{whole:.0f}** | **{cpu:.0f}** | |")
    if note:
        rows += ["", note]
    return "\n".join(rows)


def main():
    args = sys.argv[1:]
    note = ""
    if "--note" in args:
        at = args.index("--note")
        note = args[at + 1]
        del args[at:at + 2]
    if not args:
        sys.exit(__doc__)
    document = args[1] if len(args) > 1 else "docs/testing.md"
    steps, whole = read_steps(args[0])
    if not steps:
        sys.exit(f"{args[0]}: no step times (is it the output of .ci/run?)")
    text = open(document).read()
    if BEGIN not in text or END not in text:
        sys.exit(f"{document}: no {BEGIN} ... {END} lines to put the table between")
    head, rest = text.split(BEGIN, 1)
    _, tail = rest.split(END, 1)
    with open(document, "w") as out:
        out.write(f"{head}{BEGIN}\n{table(steps, whole, note)}\n{END}{tail}")
    print(table(steps, whole, note))


if __name__ == "__main__":
    main()
