#!/usr/bin/env python3
"""Makes the table of docs/performance.md: whole sessions of the real game on two cores
(measure-session.py ... two 1024x768 8 123456, and the same at 1920x1080 for the memory a megapixel
costs), the main menu's frame in bench_painter at 60 and at 25 frames a second (in turn,
MENU_PAIRS times a run, MENU_FRAMES frames each), and Escape on the intro to the next screen on
two cores beside two busy loops (measure-intro.py escape, ESCAPE_RUNS times a run for the real
intro and for a video of pictures large for their data, made once at the start). With a second
build (the baseline, e.g. main's) the two run in turn, A B A B ..., under the same load, and the
table gets a column for each. Figures are medians with the lowest and highest in brackets; the
load average before and after is printed with the table. MEASURE_CORES picks the two cores
(default 0,1).

usage: performance-table.py BUILD_DIR [BASELINE_BUILD_DIR] [RUNS]"""

import importlib.util
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SESSION = os.path.join(SOURCE, "scripts", "measure-session.py")
sys.path.insert(0, os.path.join(SOURCE, "tests", "app"))
import menu_end_to_end as e2e  # noqa: E402

_spec = importlib.util.spec_from_file_location(
    "measure_intro", os.path.join(SOURCE, "scripts", "measure-intro.py"))
intro = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(intro)

SCENE = re.compile(r"^(main menu|mode \d at rest|mode 1 with swaps)\s+([\d.]+)\s+([\d.]+)ms\s+"
                   r"(\d+)ms\s+(\d+)\s+(\d+)%\s+(\d+)%")
CHANGE = re.compile(r"^screen change to (\S+)\s+at\s+[\d.]+ s: longest frame\s+(\d+) ms")
LAUNCH = re.compile(r"launch to the main menu: [\d.]+ s, CPU ([\d.]+) s")
PEAK = re.compile(r"peak resident memory: (\d+) MB")
STEP_BACK = re.compile(r"back to 100 % after ([\d.]+) s")
NOT_BACK = re.compile(r"not back to 100 %")
MENU_BENCH = "BM_MenuSceneFrame/to_window:1/scale:100/layers:1"
# The menu's frame at 60 and at 25 frames a second, taken in turn this many times a run, each
# over the same count of frames: runs of two seconds each spread wider (a tenth) than the
# difference the table is after.
MENU_PAIRS = 3
MENU_FRAMES = 1200
# Escapes on each intro video a run.
ESCAPE_RUNS = 5


def session(build, size, modes):
    done = subprocess.run([sys.executable, SESSION, build, "two", size, "8", modes],
                          capture_output=True, text=True)
    if done.returncode != 0:
        raise SystemExit("measure-session.py failed for %s:\n%s" % (build, done.stderr[-2000:]))
    figures = {"scenes": {}, "changes": [], "back": [], "stuck": 0}
    for line in done.stdout.splitlines():
        if m := SCENE.match(line):
            figures["scenes"][m.group(1)] = (float(m.group(3)), int(m.group(4)), int(m.group(5)))
        elif m := CHANGE.match(line):
            figures["changes"].append(int(m.group(2)))
        elif m := LAUNCH.search(line):
            figures["launch_cpu"] = float(m.group(1))
        elif m := PEAK.search(line):
            figures["peak"] = int(m.group(1))
        if m := STEP_BACK.search(line):
            figures["back"].append(float(m.group(1)))
        elif NOT_BACK.search(line):
            figures["stuck"] += 1
    return figures


def menu_frame(build, fps, display):
    env = dict(os.environ, DISPLAY=display, LP_NUM_THREADS="2", PERF_MENU_FPS=str(fps),
               PERF_FRAMES=str(MENU_FRAMES),
               LIBGL_ALWAYS_SOFTWARE="1", ALSOFT_DRIVERS="null", ZANTHELO_NO_DIALOGS="1")
    command = ["taskset", "-c", os.environ.get("MEASURE_CORES", "0,1"),
               os.path.join(build, "bench", "bench_painter"),
               "--benchmark_filter=" + re.escape(MENU_BENCH) + "/"]
    done = subprocess.run(command, cwd=build, env=env, capture_output=True, text=True)
    m = re.search(re.escape(MENU_BENCH) + r"\S*\s+[\d.]+ ms\s+([\d.]+) ms", done.stdout)
    if m is None:
        raise SystemExit("bench_painter gave no menu frame for %s:\n%s" % (build, done.stderr[-2000:]))
    return float(m.group(1))


def spread(values, unit="", digits=0):
    if not values:
        return "-"
    form = "%%.%df" % digits
    middle = form % statistics.median(values) + unit
    if len(values) == 1:
        return middle
    return "%s (%s to %s)" % (middle, form % min(values), form % max(values))


def rows(runs):
    """The table's rows for one build's runs: (what, figure)."""
    small = [r["small"] for r in runs]
    large = [r["large"] for r in runs]
    modes = ["mode %d at rest" % m for m in range(1, 7)]
    every_scene = [s for r in small for s in r["scenes"].values()]
    per_megapixel = [(b["peak"] - a["peak"]) / (1920 * 1080 / 1e6 - 1024 * 768 / 1e6)
                     for a, b in zip(small, large)]
    menu60 = [t for r in runs for t in r["menu60"]]
    menu25 = [t for r in runs for t in r["menu25"]]
    return [
        ("CPU from launch to the main menu (intro included)",
         spread([r["launch_cpu"] for r in small], " s", 2)),
        ("main menu: CPU a frame (all threads)",
         spread([r["scenes"]["main menu"][0] for r in small], " ms", 1)),
        ("modes 1 to 6 at rest: CPU a frame, the median mode",
         spread([statistics.median(r["scenes"][m][0] for m in modes if m in r["scenes"])
                 for r in small], " ms", 1)),
        ("mode 1 with swaps: CPU a frame",
         spread([r["scenes"]["mode 1 with swaps"][0] for r in small
                 if "mode 1 with swaps" in r["scenes"]], " ms", 1)),
        ("frames over 50 ms in the scenes (all runs)", "%d" % sum(s[2] for s in every_scene)),
        ("the first screen change (intro to menu): longest frame",
         spread([r["changes"][0] for r in small if r["changes"]], " ms")),
        ("later screen changes: longest frame",
         spread([c for r in small for c in r["changes"][1:]], " ms")),
        ("later screen changes over 100 ms",
         "%d of %d" % (sum(1 for r in small for c in r["changes"][1:] if c > 100),
                       sum(len(r["changes"][1:]) for r in small))),
        ("Escape on the intro to the next screen, two cores beside two busy loops",
         spread([t for r in runs for t in r["escape_intro"]], " ms")),
        ("the same on a video of pictures large for their data",
         spread([t for r in runs for t in r["escape_large"]], " ms")),
        ("steps down of the scene scale: back to 100 % after",
         spread([b for r in small for b in r["back"]], " s", 2) +
         ("; %d not back" % sum(r["stuck"] for r in small) if any(r["stuck"] for r in small)
          else "")),
        ("peak resident memory of the session, 1024x768", spread([r["peak"] for r in small], " MB")),
        ("peak resident memory of the session, 1920x1080", spread([r["peak"] for r in large], " MB")),
        ("growth of the peak a megapixel", spread(per_megapixel, " MB", 1)),
        ("bench: menu CPU a frame at 60 fps", spread(menu60, " ms", 2)),
        ("bench: menu CPU a frame at 25 fps", spread(menu25, " ms", 2)),
        ("bench: 25 fps over 60 fps",
         spread([100.0 * (b / a - 1.0) for a, b in zip(menu60, menu25)], " %", 1)),
    ]


def measure(build, display, large_video):
    figures = {"small": session(build, "1024x768", "123456"),
               "large": session(build, "1920x1080", "123456"),
               "menu60": [], "menu25": [],
               "escape_intro": intro.escape_times(build, display, None, ESCAPE_RUNS),
               "escape_large": intro.escape_times(build, display, large_video, ESCAPE_RUNS)}
    for _ in range(MENU_PAIRS):
        figures["menu60"].append(menu_frame(build, 60, display.name))
        figures["menu25"].append(menu_frame(build, 25, display.name))
    return figures


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    builds = [os.path.abspath(sys.argv[1])]
    if len(sys.argv) > 2 and not sys.argv[2].isdigit():
        builds.append(os.path.abspath(sys.argv[2]))
    count = int(sys.argv[-1]) if len(sys.argv) > 2 and sys.argv[-1].isdigit() else 3
    loads = [os.getloadavg()[0]]
    display = e2e.Display(1280, 1024)
    videos = tempfile.mkdtemp(prefix="zanthelo-table-")
    try:
        large_video = intro.make_large_video_patch(videos)
        runs = [[] for _ in builds]
        for _ in range(count):
            for build, kept in zip(builds, runs):
                kept.append(measure(build, display, large_video))
                loads.append(os.getloadavg()[0])
    finally:
        display.close()
        shutil.rmtree(videos, ignore_errors=True)
    tables = [rows(kept) for kept in runs]
    names = ["this build"] + (["baseline"] if len(builds) > 1 else [])
    print("%s UTC, runs of each build: %d, taken in turn on cores %s, load %.1f to %.1f" % (
        time.strftime("%Y-%m-%d %H:%M", time.gmtime()), count,
        os.environ.get("MEASURE_CORES", "0,1"), min(loads), max(loads)))
    print()
    print("| | " + " | ".join(names) + " |")
    print("|---|" + "---|" * len(names))
    for i, (what, _) in enumerate(tables[0]):
        print("| %s | %s |" % (what, " | ".join(table[i][1] for table in tables)))


if __name__ == "__main__":
    main()
