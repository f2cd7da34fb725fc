#!/usr/bin/env python3
"""Measures the scene scale on an overloaded machine: the real game on one core
(LP_NUM_THREADS=1) beside a busy loop on the same core, on the main menu and then in a mode's
game at rest. In each scene: some seconds without the loop, then the loop for HOG seconds, then
without it again. It reports, per phase, the frames a second, the median frame interval and the
scale at its end, every scale change the game logged (with the time since the loop started or
stopped), the share of frames late, and how long after the loop stopped the scale was back at 100 %.

usage: measure-overload.py BUILD_DIR [CORE] [WIDTHxHEIGHT] [HOG_SECONDS] [MODE]
       (CORE: the one core, 7 unless given; MODE: the mode whose game is measured, 1 unless
       given, 0 for the main menu alone)"""

import importlib.util
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SOURCE, "tests", "app"))
import menu_end_to_end as e2e  # noqa: E402


def load(name, file):
    spec = importlib.util.spec_from_file_location(name, os.path.join(SOURCE, "scripts", file))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


session = load("measure_session", "measure-session.py")
menu_measure = session.menu_measure

BEFORE_S = 3.0  # the scene without the loop first
AFTER_S = 6.0  # and after it


class Hog:
    """A busy loop on the core, as another program that wants all of it."""

    def __init__(self, core):
        self.process = subprocess.Popen(["taskset", "-c", core, "sh", "-c", "while :; do :; done"])

    def stop(self):
        self.process.kill()
        self.process.wait()


def phases(core, hog_seconds, watcher, marks):
    """Runs one scene's phases, noting each phase's start (monotonic s) in marks."""
    marks.append(("quiet", time.monotonic()))
    time.sleep(BEFORE_S)
    hog = Hog(core)
    marks.append(("loaded", time.monotonic()))
    try:
        time.sleep(hog_seconds)
    finally:
        hog.stop()
    marks.append(("unloaded", time.monotonic()))
    time.sleep(AFTER_S)
    marks.append(("end", time.monotonic()))


def report(scene, marks, presents, scale_times):
    print("%s:" % scene)
    for (name, start), (_, stop) in zip(marks, marks[1:]):
        inside = [t for t in presents if start <= t <= stop]
        gaps = [(b - a) * 1000.0 for a, b in zip(inside, inside[1:])]
        scale = next((p for when, p in reversed(scale_times) if when <= stop), 100)
        if gaps:
            print("  %-9s %5.1f s: %5.1f fps, median frame %5.1f ms, %3d %% of frames late "
                  "(over 20 ms), scale at its end %d %%"
                  % (name, stop - start, len(gaps) / (sum(gaps) / 1000.0),
                     statistics.median(gaps), round(100.0 * sum(g > 20.0 for g in gaps) / len(gaps)),
                     scale))
    loaded = dict(marks)["loaded"]
    unloaded = dict(marks)["unloaded"]
    end = dict(marks)["end"]
    for when, percent in scale_times:
        if dict(marks)["quiet"] <= when <= end:
            since = ("%.2f s after the loop started" % (when - loaded) if when < unloaded
                     else "%.2f s after it stopped" % (when - unloaded))
            print("  scene drawn at %d %% (%s)" % (percent, since))
    last = next((p for when, p in reversed(scale_times) if when <= unloaded), 100)
    if last < 100:
        up = next((when for when, p in scale_times if when > unloaded and p == 100), None)
        print("  back to 100 %% %s" % ("after %.2f s" % (up - unloaded) if up else "not seen"))


def run(build, env, core, hog_seconds, mode):
    scratch = tempfile.mkdtemp(prefix="zanthelo-overload-")
    probe = os.path.join(scratch, "probe.txt")
    frames_path = os.path.join(scratch, "frames.txt")
    game = e2e.Game(build, dict(env, ZANTHELO_GAME_PROBE=probe, ZANTHELO_FRAME_TIMES=frames_path,
                                LP_NUM_THREADS="1"))
    subprocess.run(["taskset", "-a", "-p", "-c", core, str(game.process.pid)],
                   stdout=subprocess.DEVNULL, check=True)
    watcher = session.ProbeWatcher(probe, game.process.pid, game.errors)
    watcher.start()
    layouts, main_menu, mode_screen, hud = session.session_screens(build)
    scenes = []
    try:
        geometry = e2e.wait_for_window(env, game)
        e2e.wait_until("the main menu in the probe",
                       lambda: e2e.read_probe_screen(probe)[0] == "play", game)
        e2e.wait_for_screen(env, game, geometry, main_menu, e2e.NO_SCREEN)
        time.sleep(session.SETTLE_S)
        scenes.append(("main menu", []))
        phases(core, hog_seconds, watcher, scenes[-1][1])
        if mode:
            e2e.click(env, geometry, layouts["PlayWindow.xml"]["StartNewGame"])
            e2e.wait_for_probe_screen(game, probe, "mode")
            e2e.wait_for_screen(env, game, geometry, mode_screen, e2e.NO_SCREEN)
            e2e.start_mode(env, game, geometry, probe, layouts["ModeWindow.xml"], hud, mode)
            time.sleep(session.SETTLE_S)
            scenes.append(("mode %d at rest" % mode, []))
            phases(core, hog_seconds, watcher, scenes[-1][1])
    finally:
        watcher.stopping.set()
        game.stop()
    with open(frames_path) as f:
        presents = [float(line) / 1000.0 for line in f if line.strip()]
    shutil.rmtree(scratch, ignore_errors=True)
    return scenes, presents, watcher.scale_times


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    core = sys.argv[2] if len(sys.argv) > 2 else "7"
    size = sys.argv[3] if len(sys.argv) > 3 else "1024x768"
    hog_seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 20.0
    mode = int(sys.argv[5]) if len(sys.argv) > 5 else 1
    width, height = (int(v) for v in size.split("x"))
    scratch = tempfile.mkdtemp(prefix="zanthelo-measure-")
    display = e2e.Display(width, height)
    try:
        env, _, _ = menu_measure.seeded_environment(build, scratch, display)
        scenes, presents, scale_times = run(build, env, core, hog_seconds, mode)
    finally:
        display.close()
        shutil.rmtree(scratch, ignore_errors=True)
    print("display %s, core %s, load average %s" % (size, core, os.getloadavg()[0]))
    for scene, marks in scenes:
        report(scene, marks, presents, scale_times)


if __name__ == "__main__":
    main()
