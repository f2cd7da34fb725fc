#!/usr/bin/env python3
"""Measures the frame time of the real game while the intro video plays, on an X display of its
own (Xvfb, software GL): a fresh player starts the game, which plays the intro from its first
frame-loop frame; the game ends after FRAMES frames, all inside the six-second intro, and reports
when it presented the first and the last and how many it presented. The game presents a frame only
when the picture changes, so a game that keeps up presents at the video's rate (25 pictures a
second: 40 ms). Medians over several runs, on all cores and limited to two (taskset -c 0,1,
LP_NUM_THREADS=2; MEASURE_CORES picks other cores).

usage: measure-intro.py BUILD_DIR [RUNS] [FRAMES]"""

import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SOURCE, "tests", "app"))
import menu_end_to_end as e2e  # noqa: E402

INTRO_SECONDS = 6.0


def frame_time(build, display, frames, two_cores):
    scratch = tempfile.mkdtemp(prefix="zanthelo-intro-")
    try:
        env = e2e.player_environment(scratch, display)
        env["ZANTHELO_REPORT_TIMING"] = "1"
        command = [os.path.join(build, "zanthelo"), "-qaf", str(frames - 1)]
        if two_cores:
            env["LP_NUM_THREADS"] = "2"
            command = ["taskset", "-c", os.environ.get("MEASURE_CORES", "0,1")] + command
        done = subprocess.run(command, cwd=build, env=env, stderr=subprocess.PIPE,
                              stdout=subprocess.DEVNULL, text=True, check=True)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    match = re.search(r"timing: first-present-ms=(\d+) last-present-ms=(\d+) presented=(\d+) frames=\d+",
                      done.stderr)
    first, last, count = (int(group) for group in match.groups())
    if last - first > INTRO_SECONDS * 1000.0:
        print("  (these frames outlast the intro: ask for fewer)")
    return (last - first) / (count - 1)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    frames = int(sys.argv[3]) if len(sys.argv) > 3 else 60
    display = e2e.Display(1024, 768)
    try:
        for two_cores in (False, True):
            times = [frame_time(build, display, frames, two_cores) for _ in range(runs)]
            print("%s: %.1f ms a frame while the intro plays (median of %d runs of %d frames; "
                  "range %.1f-%.1f)" % ("two cores" if two_cores else "all cores",
                                         statistics.median(times), runs, frames, min(times),
                                         max(times)))
    finally:
        display.close()


if __name__ == "__main__":
    main()
