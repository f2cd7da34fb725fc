#!/usr/bin/env python3
"""Measures the way to the main menu on an X display of its own (Xvfb, software GL): the time from
launch until the main menu's buttons are on screen, for a player whose language is stored and
who skips the intro video with a click as soon as it shows, the frame time of the frame loop while
the main menu is shown (the frames of SECONDS seconds once the intro has played out), and the
processor time the game takes while it idles on the main menu (user and system time from /proc
over a few seconds, in percent of one core). Medians over several runs.

usage: measure-main-menu.py BUILD_DIR [RUNS] [SECONDS] [IDLE_SECONDS]"""

import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SOURCE, "tests", "app"))
import menu_end_to_end as e2e  # noqa: E402


def seeded_environment(build, scratch, display):
    """A player who has chosen a language: the first start, with a click on a language button."""
    env = e2e.player_environment(scratch, display)
    language = e2e.layout_rects(e2e.find_layout(build, SOURCE, "LanguageWindow.xml"))
    menu = e2e.layout_rects(e2e.find_layout(build, SOURCE, "PlayWindow.xml"))
    names = [n for n in e2e.LANGUAGE_BUTTONS if n in language]
    game = e2e.Game(build, env)
    try:
        geometry = e2e.wait_for_window(env, game)
        language_screen = (language, names, "language screen", e2e.LANGUAGE_PANEL)
        main_menu = (menu, e2e.MAIN_MENU_BUTTONS, "main menu", None)
        e2e.wait_for_screen(env, game, geometry, language_screen, main_menu)
        e2e.click(env, geometry, language[e2e.CHOSEN_BUTTON])
        e2e.wait_for_screen(env, game, geometry, main_menu, language_screen)
        deadline = time.monotonic() + 60
        while e2e.read_profile_language(env["XDG_DATA_HOME"], SOURCE) is None:
            if time.monotonic() > deadline:
                raise e2e.Failure("no game.abc")
            time.sleep(0.1)
    finally:
        game.stop()
    return env, menu, language


def time_to_menu(build, env, menu, language):
    launched = time.monotonic()
    game = e2e.Game(build, env)
    try:
        geometry = e2e.wait_for_window(env, game)
        skipped = False
        while True:
            pixel = e2e.grab(env, geometry)
            if pixel is not None and not skipped and e2e.intro_shown(pixel, geometry)[0]:
                e2e.click(env, geometry, (0.0, 0.0, e2e.REFERENCE_WIDTH, e2e.REFERENCE_HEIGHT),
                          instant=True)
                skipped = True
                continue
            if (pixel is not None and e2e.screen_shown(pixel, geometry, menu, e2e.MAIN_MENU_BUTTONS)[0]
                    and not e2e.screen_shown(pixel, geometry, language, list(e2e.LANGUAGE_BUTTONS),
                                             e2e.LANGUAGE_PANEL)[0]):
                return (time.monotonic() - launched) * 1000.0
            if time.monotonic() - launched > e2e.SCREEN_TIMEOUT_S:
                raise e2e.Failure("the main menu did not show")
    finally:
        game.stop()


def two_core_list():
    return os.environ.get("MEASURE_CORES", "0,1")


def start_game(build, env, two_cores):
    """The game started; on two cores (taskset -c 0,1, LP_NUM_THREADS=2) when asked, set at once
    after the start so the threads made later inherit it. MEASURE_CORES picks two other cores
    (e.g. "2,3"), so that runs side by side do not share theirs."""
    if two_cores:
        env = dict(env, LP_NUM_THREADS="2")
    game = e2e.Game(build, env)
    if two_cores:
        subprocess.run(["taskset", "-a", "-p", "-c", two_core_list(), str(game.process.pid)],
                       stdout=subprocess.DEVNULL, check=True)
    return game


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        # The command name may hold spaces; the fields after it are fixed.
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])  # utime and stime
    return ticks / os.sysconf("SC_CLK_TCK")


def idle_cpu_percent(build, env, menu, language, seconds):
    """The game's processor use while the main menu stands idle, in percent of one core."""
    game = e2e.Game(build, env)
    try:
        geometry = e2e.wait_for_window(env, game)
        deadline = time.monotonic() + e2e.SCREEN_TIMEOUT_S
        while True:
            pixel = e2e.grab(env, geometry)
            if pixel is not None and e2e.screen_shown(pixel, geometry, menu, e2e.MAIN_MENU_BUTTONS)[0]:
                break
            if time.monotonic() > deadline:
                raise e2e.Failure("the main menu did not show")
            time.sleep(e2e.POLL_S)
        # Let the opening fades end before counting.
        time.sleep(2.0)
        start_cpu, start = cpu_seconds(game.process.pid), time.monotonic()
        time.sleep(seconds)
        used = cpu_seconds(game.process.pid) - start_cpu
        return used * 100.0 / (time.monotonic() - start)
    finally:
        game.stop()


# The intro plays out and the main menu has faded in well before this many seconds.
MENU_SETTLED_S = 15


def presents_until(build, env, seconds):
    """(last present in ms, frames presented) of a run that quits after the given seconds."""
    run_env = dict(env, ZANTHELO_REPORT_TIMING="1")
    done = subprocess.run([os.path.join(build, "zanthelo"), "-qat", str(seconds)], cwd=build,
                          env=run_env, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True,
                          check=True)
    match = re.search(r"timing: first-present-ms=(\d+) last-present-ms=(\d+) presented=(\d+) frames=\d+", done.stderr)
    first, last, count = (int(group) for group in match.groups())
    return last - first, count


def menu_frame_rate(build, env, seconds):
    """Two runs that differ only in how long the main menu stays: the frames of the longer one's
    extra seconds are all main-menu frames."""
    short_ms, short_frames = presents_until(build, env, MENU_SETTLED_S)
    long_ms, long_frames = presents_until(build, env, MENU_SETTLED_S + seconds)
    return (long_ms - short_ms) / max(long_frames - short_frames, 1)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    seconds = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    idle_seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 10.0
    scratch = tempfile.mkdtemp(prefix="zanthelo-measure-")
    display = e2e.Display(1024, 768)
    try:
        env, menu, language = seeded_environment(build, scratch, display)
        starts = [time_to_menu(build, env, menu, language) for _ in range(runs)]
        frame_ms = [menu_frame_rate(build, env, seconds) for _ in range(runs)]
        idle = [idle_cpu_percent(build, env, menu, language, idle_seconds) for _ in range(runs)]
    finally:
        display.close()
        shutil.rmtree(scratch, ignore_errors=True)
    print("display 1024x768, %d runs" % runs)
    print("launch to main menu on screen: median %.0f ms (min %.0f, max %.0f)"
          % (statistics.median(starts), min(starts), max(starts)))
    print("frame time on the main menu (%d s): median %.2f ms (min %.2f, max %.2f), %.0f frames/s"
          % (seconds, statistics.median(frame_ms), min(frame_ms), max(frame_ms),
             1000.0 / statistics.median(frame_ms)))
    print("processor use on the idle main menu (%.0f s): median %.0f%% of one core (min %.0f, max %.0f)"
          % (idle_seconds, statistics.median(idle), min(idle), max(idle)))


if __name__ == "__main__":
    main()
