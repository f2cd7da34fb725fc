#!/usr/bin/env python3
"""Measures the start of a game on an X display of its own (Xvfb 1024 x 768, software GL): the
time from a click on the first mode's button on the mode screen to the first frame in which the
game exists (the board the game writes for tests, ZANTHELO_GAME_PROBE, appears; it includes the
camera's flight of GoToGameInterval seconds, reported apart), and the frame time of the game scene
(the frames presented during SECONDS seconds of the running game, from ZANTHELO_FRAME_TIMES) with
the CPU the game used meanwhile. Medians over several runs; "two" limits the game to two cores
(taskset -c 0,1, LP_NUM_THREADS=2); MODE (1 to 6) picks the mode's button.

usage: measure-game-start.py BUILD_DIR [RUNS] [SECONDS] [all|two] [MODE]"""

import importlib.util
import os
import shutil
import statistics
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SOURCE, "tests", "app"))
import menu_end_to_end as e2e  # noqa: E402

_spec = importlib.util.spec_from_file_location(
    "measure_main_menu", os.path.join(SOURCE, "scripts", "measure-main-menu.py"))
menu_measure = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(menu_measure)

# How often the probe file is looked for; bounds the error of the start time.
PROBE_POLL_S = 0.002


def one_run(build, env, menu, seconds, two_cores, mode):
    scratch = tempfile.mkdtemp(prefix="zanthelo-game-start-")
    probe = os.path.join(scratch, "board.txt")
    frames = os.path.join(scratch, "frames.txt")
    game = menu_measure.start_game(
        build, dict(env, ZANTHELO_GAME_PROBE=probe, ZANTHELO_FRAME_TIMES=frames), two_cores)
    mode_rects = e2e.layout_rects(e2e.find_layout(build, SOURCE, "ModeWindow.xml"))
    main_menu = (menu, e2e.MAIN_MENU_BUTTONS, "main menu", None)
    mode_screen = (mode_rects, e2e.MODE_BUTTONS, "mode screen", None)
    try:
        geometry = e2e.wait_for_window(env, game)
        # The intro is skipped by a click as soon as it shows.
        while True:
            pixel = e2e.grab(env, geometry)
            if pixel is not None and e2e.intro_shown(pixel, geometry)[0]:
                e2e.click(env, geometry, (0.0, 0.0, e2e.REFERENCE_WIDTH, e2e.REFERENCE_HEIGHT),
                          instant=True)
                break
            if pixel is not None and e2e.screen_shown(pixel, geometry, menu,
                                                      e2e.MAIN_MENU_BUTTONS)[0]:
                break
        e2e.wait_for_screen(env, game, geometry, main_menu, e2e.NO_SCREEN)
        e2e.click(env, geometry, menu["StartNewGame"])
        e2e.wait_for_screen(env, game, geometry, mode_screen, e2e.NO_SCREEN)
        time.sleep(1.0)
        e2e.click(env, geometry, mode_rects["Mode%d" % mode], instant=True)
        clicked = time.monotonic()
        # The probe names the screen from the start; the board comes with the game.
        while e2e.read_probe(probe) is None:
            if time.monotonic() - clicked > e2e.SCREEN_TIMEOUT_S:
                raise e2e.Failure("no game within %.0f s" % e2e.SCREEN_TIMEOUT_S)
            time.sleep(PROBE_POLL_S)
        started = time.monotonic()
        time.sleep(1.0)
        start_cpu = menu_measure.cpu_seconds(game.process.pid)
        time.sleep(seconds)
        cpu_percent = (menu_measure.cpu_seconds(game.process.pid) - start_cpu) * 100.0 / seconds
    finally:
        game.stop()
    with open(frames) as f:
        times = [float(line) for line in f if line.strip()]
    # The frames of the running game, a second after it began (the board has filled by then).
    window = [t for t in times if (started + 1.0) * 1000.0 <= t <= (started + 1.0 + seconds) * 1000.0]
    intervals = [b - a for a, b in zip(window, window[1:])]
    frame = statistics.median(intervals) if intervals else float("nan")
    return (started - clicked) * 1000.0, frame, cpu_percent


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    seconds = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    two_cores = len(sys.argv) > 4 and sys.argv[4] == "two"
    mode = int(sys.argv[5]) if len(sys.argv) > 5 else 1
    interval = float(e2e.find_define(build, SOURCE, "GoToGameInterval")) * 1000.0
    scratch = tempfile.mkdtemp(prefix="zanthelo-measure-")
    display = e2e.Display(1024, 768)
    try:
        env, menu, _ = menu_measure.seeded_environment(build, scratch, display)
        results = [one_run(build, env, menu, seconds, two_cores, mode) for _ in range(runs)]
    finally:
        display.close()
        shutil.rmtree(scratch, ignore_errors=True)
    starts = [r[0] for r in results]
    frames = [r[1] for r in results]
    cpu = [r[2] for r in results]
    print("display 1024x768, %d runs, %s cores, mode %d"
          % (runs, "two" if two_cores else "all", mode))
    print("mode button to the game's first frame: median %.0f ms (min %.0f, max %.0f); "
          "the flight is %.0f ms, so %.0f ms beyond it"
          % (statistics.median(starts), min(starts), max(starts), interval,
             statistics.median(starts) - interval))
    print("game scene frame time: median %.1f ms (min %.1f, max %.1f)"
          % (statistics.median(frames), min(frames), max(frames)))
    print("game's CPU meanwhile: median %.0f %% of one core (min %.0f, max %.0f)"
          % (statistics.median(cpu), min(cpu), max(cpu)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
