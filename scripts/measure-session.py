#!/usr/bin/env python3
"""Measures a whole session of the real game on an X display of its own (Xvfb, software GL): the
launch with the intro played out, the main menu, then a game of every mode (a few line swaps in
mode 1, the board at rest in every mode), each left by MENU and Yes. It reports:
- the CPU the process used from launch until the main menu is up (the intro included);
- per scene (main menu, each mode's game at rest, mode 1 while its swaps play): frames a second,
  CPU a frame (all threads, over the frames presented), the longest frame interval and how many
  went over 50 ms;
- the longest frame interval around each screen change after the first;
- per scene, the scene scale at its end and the lowest it took (from the changes the game logs;
  a new screen starts at full size);
- the scene scale changes the game logged, with the scene they fell in, and for each step down
  from full size the time until the scale was back at 100 %;
- the peak resident memory of the session (VmHWM);
- at the main menu: the resident memory and the shared libraries mapped (FFmpeg's and OpenCV's
  named: the game should map them only once a media file or the webcam needs them).
"two" limits the game to two cores (taskset -c 0,1, LP_NUM_THREADS=2). Frame times come from
ZANTHELO_FRAME_TIMES, screens from the game probe (ZANTHELO_GAME_PROBE).

usage: measure-session.py BUILD_DIR [all|two] [WIDTHxHEIGHT] [SECONDS] [MODES]
       (MODES: the modes to play, e.g. 123456, the default; "none" for the main menu alone)"""

import importlib.util
import os
import shutil
import statistics
import sys
import tempfile
import threading
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SOURCE, "tests", "app"))
import menu_end_to_end as e2e  # noqa: E402

_spec = importlib.util.spec_from_file_location(
    "measure_main_menu", os.path.join(SOURCE, "scripts", "measure-main-menu.py"))
menu_measure = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(menu_measure)

HITCH_MS = 50.0
# A screen change is judged by the frames from a little before the probe saw it to a while after
# (the new screen's first frames build its layout and textures).
CHANGE_BEFORE_S = 0.3
CHANGE_AFTER_S = 1.0
# Frames right after a scene starts are not judged as that scene's (fades, the camera's flight).
SETTLE_S = 2.0
SWAPS = 4


class ProbeWatcher(threading.Thread):
    """Notes the time of every screen change the probe shows, with the process's CPU then."""

    def __init__(self, probe, pid, errors):
        super().__init__(daemon=True)
        self.probe, self.pid, self.errors = probe, pid, errors
        self.changes = []  # (monotonic s, screen, cpu s)
        self.scale_times = []  # (monotonic s, percent) of each "Scene drawn at" line, in order
        self.read_to, self.partial = 0, b""
        self.resident = {}  # screen: the largest resident memory seen on it, kB
        self.stopping = threading.Event()

    def run(self):
        last = None
        while not self.stopping.is_set():
            screen, _ = e2e.read_probe_screen(self.probe)
            if screen is not None and screen != last:
                try:
                    cpu = menu_measure.cpu_seconds(self.pid)
                except OSError:
                    return
                self.changes.append((time.monotonic(), screen, cpu))
                last = screen
            try:
                resident = resident_memory_kb(self.pid)
            except OSError:
                return
            if last is not None:
                self.resident[last] = max(self.resident.get(last, 0), resident)
            self.read_scales()
            time.sleep(0.01)

    def read_scales(self):
        # pread leaves the file's offset, which the game's stderr shares, alone.
        more = os.pread(self.errors.fileno(), 1 << 16, self.read_to)
        self.read_to += len(more)
        *lines, self.partial = (self.partial + more).split(b"\n")
        now = time.monotonic()
        for line in lines:
            text = line.decode(errors="replace")
            if text.startswith("Scene drawn at"):
                self.scale_times.append((now, logged_scale(text)))

    def first(self, screen):
        for when, name, cpu in self.changes:
            if name == screen:
                return when, cpu
        return None


def status_kb(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def peak_memory_kb(pid):
    return status_kb(pid, "VmHWM")


def resident_memory_kb(pid):
    return status_kb(pid, "VmRSS")


def scale_lines(game):
    game.errors.seek(0)
    return [line for line in game.errors.read().decode(errors="replace").splitlines()
            if line.startswith("Scene drawn at")]


def logged_scale(line):
    """The percentage of a "Scene drawn at N% ..." line."""
    return int(line.split()[3].rstrip("%"))


def scene_scales(lines, since, start, stop):
    """The scale at the end of a scene and the lowest it took, from the lines logged before it
    (those from `since` on; a new screen starts at full size, which games before the change that
    logs it did not log) and in it (`start` to `stop`)."""
    before = lines[since:start]
    at_start = logged_scale(before[-1]) if before else 100
    during = [logged_scale(line) for line in lines[start:stop]]
    return (during[-1] if during else at_start), min([at_start] + during)


class Scene:
    """A stretch of the session: its start and end (monotonic s) and the CPU used in it."""

    def __init__(self, name, pid):
        self.name, self.pid = name, pid
        self.start, self.cpu_start = time.monotonic(), menu_measure.cpu_seconds(pid)
        self.scale, self.lowest_scale = None, None

    def end(self):
        self.stop, self.cpu = time.monotonic(), menu_measure.cpu_seconds(self.pid) - self.cpu_start


def session_screens(build):
    """The layouts of the main menu, the mode screen and the in-game screen, and each screen as
    e2e.wait_for_screen takes it."""
    layouts = {name: e2e.layout_rects(e2e.find_layout(build, SOURCE, name))
               for name in ("PlayWindow.xml", "ModeWindow.xml", "IngameWindow.xml")}
    return (layouts, (layouts["PlayWindow.xml"], e2e.MAIN_MENU_BUTTONS, "main menu", None),
            (layouts["ModeWindow.xml"], e2e.MODE_BUTTONS, "mode screen", None),
            (layouts["IngameWindow.xml"], e2e.HUD_BUTTONS, "in-game screen", None))


def run(build, env, two_cores, seconds, modes):
    scratch = tempfile.mkdtemp(prefix="zanthelo-session-")
    probe = os.path.join(scratch, "probe.txt")
    frames_path = os.path.join(scratch, "frames.txt")
    launched = time.monotonic()
    game = menu_measure.start_game(
        build, dict(env, ZANTHELO_GAME_PROBE=probe, ZANTHELO_FRAME_TIMES=frames_path), two_cores)
    pid = game.process.pid
    watcher = ProbeWatcher(probe, pid, game.errors)
    watcher.start()
    layouts, main_menu, mode_screen, hud = session_screens(build)
    scenes, scale_at = [], []
    try:
        geometry = e2e.wait_for_window(env, game)
        # The intro plays out: the main menu comes by itself.
        e2e.wait_until("the main menu in the probe",
                       lambda: e2e.read_probe_screen(probe)[0] == "play", game)
        e2e.wait_for_screen(env, game, geometry, main_menu, e2e.NO_SCREEN)
        at_menu = (e2e.mapped_libraries(pid), resident_memory_kb(pid))

        # Scale lines up to the end of the last scene on another screen.
        screen_lines = [0]

        def stay(name, extra=None, new_screen=True):
            since = screen_lines[0] if new_screen else 0
            time.sleep(SETTLE_S)
            scene = Scene(name, pid)
            start = len(scale_lines(game))
            scale_at.append((name, start))
            if extra is not None:
                extra()
            else:
                time.sleep(seconds)
            scene.end()
            lines = scale_lines(game)
            scene.scale, scene.lowest_scale = scene_scales(lines, since, start, len(lines))
            screen_lines[0] = len(lines)
            scenes.append(scene)

        stay("main menu", new_screen=False)
        if modes:
            e2e.click(env, geometry, layouts["PlayWindow.xml"]["StartNewGame"])
            e2e.wait_for_probe_screen(game, probe, "mode")
            e2e.wait_for_screen(env, game, geometry, mode_screen, e2e.NO_SCREEN)
        for mode in modes:
            board, _ = e2e.start_mode(env, game, geometry, probe, layouts["ModeWindow.xml"], hud,
                                      mode)
            stay("mode %d at rest" % mode)
            if mode == 1:
                def swaps():
                    for _ in range(SWAPS):
                        current = e2e.read_probe(probe)
                        found = e2e.find_line_swap(current[3]) if current else None
                        if found is None:
                            break
                        size = current[0]
                        for cell in found:
                            e2e.press_cell(env, geometry, size, current[3][cell])
                        time.sleep(1.5)
                stay("mode 1 with swaps", swaps, new_screen=False)
            e2e.leave_game(env, game, geometry, probe, layouts["IngameWindow.xml"], mode_screen)
        peak_kb = peak_memory_kb(pid)
        scale_at.append(("end", len(scale_lines(game))))
        logged = scale_lines(game)
    finally:
        watcher.stopping.set()
        game.stop()
    try:
        with open(frames_path) as f:
            presents = [float(line) / 1000.0 for line in f if line.strip()]
    finally:
        watcher.join(timeout=5)
        shutil.rmtree(scratch, ignore_errors=True)
    return launched, watcher, scenes, presents, peak_kb, logged, scale_at, at_menu


def intervals_between(presents, start, stop):
    inside = [t for t in presents if start <= t <= stop]
    return [(b - a) * 1000.0 for a, b in zip(inside, inside[1:])]


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    two_cores = len(sys.argv) > 2 and sys.argv[2] == "two"
    size = sys.argv[3] if len(sys.argv) > 3 else "1024x768"
    width, height = (int(v) for v in size.split("x"))
    seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 10.0
    modes = [int(c) for c in sys.argv[5] if c.isdigit()] if len(sys.argv) > 5 else [1, 2, 3, 4, 5, 6]
    scratch = tempfile.mkdtemp(prefix="zanthelo-measure-")
    display = e2e.Display(width, height)
    try:
        env, _, _ = menu_measure.seeded_environment(build, scratch, display)
        launched, watcher, scenes, presents, peak_kb, logged, scale_at, at_menu = run(
            build, env, two_cores, seconds, modes)
    finally:
        display.close()
        shutil.rmtree(scratch, ignore_errors=True)

    changes = watcher.changes
    print("display %s, %s cores" % (size, "two" if two_cores else "all"))
    menu = next(((when, cpu) for when, name, cpu in changes if name == "play"), None)
    if menu is not None:
        print("launch to the main menu: %.2f s, CPU %.2f s (the intro played out)"
              % (menu[0] - launched, menu[1]))
    libraries, menu_kb = at_menu
    late = [os.path.basename(path) for path in libraries
            if os.path.basename(path).startswith(e2e.LATE_LIBRARIES)]
    print("at the main menu: resident memory %.0f MB, %d shared libraries mapped (%d of FFmpeg "
          "and OpenCV)" % (menu_kb / 1024.0, len(libraries), len(late)))
    print("%-20s %6s %9s %8s %6s %6s %7s"
          % ("scene", "fps", "CPU/frame", "longest", ">50ms", "scale", "lowest"))
    for scene in scenes:
        gaps = intervals_between(presents, scene.start, scene.stop)
        if not gaps:
            continue
        fps = len(gaps) / (sum(gaps) / 1000.0)
        print("%-20s %6.1f %7.1fms %6.0fms %6d %5d%% %6d%%"
              % (scene.name, fps, scene.cpu * 1000.0 / len(gaps), max(gaps),
                 sum(1 for g in gaps if g > HITCH_MS), scene.scale, scene.lowest_scale))
    for when, name, _ in changes[1:]:
        gaps = intervals_between(presents, when - CHANGE_BEFORE_S, when + CHANGE_AFTER_S)
        if gaps:
            print("screen change to %-12s at %6.2f s: longest frame %4.0f ms"
                  % (name, when - launched, max(gaps)))
    names = [name for name, _ in scale_at]
    for i, line in enumerate(logged):
        where = "start-up"
        for (name, count), (_, next_count) in zip(scale_at, scale_at[1:]):
            if count <= i < next_count:
                where = "from %s on" % name
        back = ""
        times = watcher.scale_times
        if len(times) == len(logged) and times[i][1] < 100 and (i == 0 or times[i - 1][1] == 100):
            up = next((when for when, percent in times[i + 1:] if percent == 100), None)
            back = ("; back to 100 %% after %.2f s" % (up - times[i][0]) if up is not None
                    else "; not back to 100 %")
        print("%s (%s)%s" % (line, where if names else "?", back))
    print("peak resident memory: %.0f MB; the most seen on each screen: %s" % (
        peak_kb / 1024.0, ", ".join("%s %.0f MB" % (name, kb / 1024.0)
                                    for name, kb in watcher.resident.items())))


if __name__ == "__main__":
    main()
