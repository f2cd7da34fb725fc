#!/usr/bin/env python3
"""Measures the game binary: start-up time to the first presented frame and frames per second of
the frame loop, as medians over several runs. Needs a display (run it under xvfb-run).

usage: measure-frame-loop.py BUILD_DIR [RUNS] [FRAMES]
"""
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time


def run_once(build, frames):
    env = dict(os.environ, ZANTHELO_REPORT_TIMING="1", ZANTHELO_NO_DIALOGS="1")
    with tempfile.TemporaryDirectory() as scratch:
        # A fresh player: no stored settings.
        env["XDG_CONFIG_HOME"] = scratch
        env["XDG_DATA_HOME"] = scratch
        launched = time.monotonic() * 1000.0  # CLOCK_MONOTONIC, as the game's own clock
        done = subprocess.run([os.path.join(build, "zanthelo"), "-qaf", str(frames - 1)], cwd=build, env=env,
                              stderr=subprocess.PIPE, text=True, check=True)
    match = re.search(r"timing: first-present-ms=(\d+) last-present-ms=(\d+) presented=(\d+) frames=\d+", done.stderr)
    if not match:
        raise SystemExit("no timing line in: " + done.stderr)
    first, last, count = (int(group) for group in match.groups())
    startup_ms = first - launched
    fps = (count - 1) * 1000.0 / (last - first) if last > first else float("inf")
    return startup_ms, fps


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    frames = int(sys.argv[3]) if len(sys.argv) > 3 else 600
    results = [run_once(build, frames) for _ in range(runs)]
    startups = [r[0] for r in results]
    rates = [r[1] for r in results]
    print("runs: %d, frames per run: %d" % (runs, frames))
    print("start-up to first presented frame: median %.0f ms (min %.0f, max %.0f)"
          % (statistics.median(startups), min(startups), max(startups)))
    print("frame loop: median %.0f frames/s (min %.0f, max %.0f)"
          % (statistics.median(rates), min(rates), max(rates)))


if __name__ == "__main__":
    main()
