#!/usr/bin/env python3
"""The game on a laptop's desktop as a player has it: 1366 x 768 with the laptop's smaller modes,
a window manager that frames windows with a title bar, and a panel along the bottom that keeps
its strip of the screen for itself. Started with no size options and no settings.ini, the game's
window, title bar and borders included, lies inside the work area the panel leaves and is centred
there, as X has it: first with the screen's own mode alone, which the window shrinks from to fit,
then with the laptop's modes, of which it takes the largest that fits; the mode
screen's description ("?") shows whole, and so does a game's in-game screen, its description
panel below the board included, above the panel where the player sees it.

usage: window_manager_end_to_end.py BUILD_DIR SOURCE_DIR
Exit status 0 on success, 1 on failure."""

import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import menu_end_to_end as e2e  # noqa: E402

WIDTH, HEIGHT = 1366, 768
PANEL_HEIGHT = 30
# What a laptop's display offers besides its own size.
LAPTOP_MODES = [(1360, 768), (1280, 720), (1024, 768), (1024, 576), (800, 600), (640, 480)]
# A panel as a desktop has one: the full width along the bottom, its strip reserved (a strut).
PANEL_CONFIG = """panel_items = T
panel_size = 100% {height}
panel_position = bottom center horizontal
panel_layer = top
strut_policy = follow_size
""".format(height=PANEL_HEIGHT)


def cardinals(env, *target_and_name):
    """The numbers of a window property (xprop's arguments), or []."""
    done = subprocess.run(["xprop"] + list(target_and_name), env=env, capture_output=True,
                          text=True)
    _, _, values = done.stdout.partition("=")
    return [int(v) for v in re.findall(r"-?\d+", values)] if done.returncode == 0 else []


def add_laptop_modes(env):
    """The modes a laptop's display lists, added to the virtual screen's one output."""
    done = subprocess.run(["xrandr"], env=env, capture_output=True, text=True)
    output = re.search(r"^(\S+) connected", done.stdout, re.MULTILINE)
    if output is None:
        raise e2e.Failure("xrandr names no output:\n" + done.stdout + done.stderr)
    for width, height in LAPTOP_MODES:
        name = "%dx%d" % (width, height)
        timing = [str(width + d) for d in (0, 8, 16, 24)] + [str(height + d) for d in (0, 2, 4, 6)]
        for command in (["--newmode", name, "60"] + timing, ["--addmode", output.group(1), name]):
            done = subprocess.run(["xrandr"] + command, env=env, capture_output=True, text=True)
            if done.returncode != 0:
                raise e2e.Failure("xrandr %s failed: %s" % (" ".join(command), done.stderr))


def wait_for(what, test):
    deadline = time.monotonic() + e2e.START_TIMEOUT_S
    while time.monotonic() < deadline:
        value = test()
        if value:
            return value
        time.sleep(e2e.POLL_S)
    raise e2e.Failure("no %s within %.0f s" % (what, e2e.START_TIMEOUT_S))


def start_desktop(env, scratch):
    """The window manager, then the panel; returns both processes and the work area (x, y,
    width, height) once the window manager has made room for the panel."""
    processes = [subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)]
    wait_for("window manager", lambda: "window id" in subprocess.run(
        ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, capture_output=True,
        text=True).stdout)
    config = os.path.join(scratch, "tint2rc")
    with open(config, "w") as f:
        f.write(PANEL_CONFIG)
    processes.append(subprocess.Popen(["tint2", "-c", config], env=env,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    work = wait_for("work area without the panel", lambda: (
        lambda area: area[:4] if area[:4] == [0, 0, WIDTH, HEIGHT - PANEL_HEIGHT] else None)(
            cardinals(env, "-root", "_NET_WORKAREA")))
    return processes, work


def settled_window(env, game):
    """The game's window once the window manager has placed it (two reads alike)."""
    previous = None
    deadline = time.monotonic() + e2e.START_TIMEOUT_S
    while time.monotonic() < deadline:
        geometry = e2e.wait_for_window(env, game)
        if geometry == previous:
            return geometry
        previous = geometry
        time.sleep(1.0)
    raise e2e.Failure("the window did not come to rest: %s" % (previous,))


def inside(outer, area):
    x0, y0, x1, y1 = outer
    ax, ay, aw, ah = area
    return x0 >= ax and y0 >= ay and x1 <= ax + aw and y1 <= ay + ah


def centred(outer, area):
    """Whether the rectangle's margins in the area differ by a pixel at most on either axis."""
    x0, y0, x1, y1 = outer
    ax, ay, aw, ah = area
    return abs((x0 - ax) - (ax + aw - x1)) <= 1 and abs((y0 - ay) - (ay + ah - y1)) <= 1


def first_window(env, game, work):
    """The game's window once placed, checked from X: with its frame, inside the work area and
    centred there. Returns its geometry."""
    geometry = settled_window(env, game)
    window, x, y, w, h = geometry
    left, right, top, bottom = (cardinals(env, "-id", window, "_NET_FRAME_EXTENTS") +
                                [0, 0, 0, 0])[:4]
    framed = (x - left, y - top, x + w + right, y + h + bottom)
    if top == 0:
        raise e2e.Failure("the window manager gave the window no title bar")
    if not inside(framed, work):
        raise e2e.Failure("the %dx%d window with its frame spans %s, beyond the work area %s" %
                          (w, h, framed, work))
    if not centred(framed, work):
        raise e2e.Failure("the %dx%d window with its frame spans %s, not centred in the work "
                          "area %s" % (w, h, framed, work))
    e2e.log("the %dx%d window with its title bar spans %s, centred in the work area" %
            (w, h, framed))
    return geometry


def run(build, source, scratch):
    display = e2e.Display(WIDTH, HEIGHT)
    desktop = []
    try:
        env = e2e.player_environment(scratch, display)
        desktop, work = start_desktop(env, scratch)
        e2e.log("%dx%d with a %d px panel: the work area is %s" % (WIDTH, HEIGHT, PANEL_HEIGHT,
                                                                  work))
        e2e.log("the screen's own mode alone")
        game = e2e.Game(build, env)
        try:
            first_window(env, game, work)
        finally:
            code = game.stop()
        if code != 0:
            raise e2e.Failure("the run ended with %d:\n%s" % (code, game.stderr_tail()))
        if os.path.exists(os.path.join(env["XDG_CONFIG_HOME"], "Zanthelo", "settings.ini")):
            raise e2e.Failure("a start that changed no setting wrote settings.ini")

        add_laptop_modes(env)
        e2e.log("the laptop's modes added")
        probe = os.path.join(scratch, "board.txt")
        env["ZANTHELO_GAME_PROBE"] = probe
        game = e2e.Game(build, env)
        try:
            geometry = first_window(env, game, work)
            _, x, y, _, _ = geometry

            def first_screen():
                screen = e2e.read_probe_screen(probe)[0]
                return screen if screen in ("intro", "language", "play") else None

            if e2e.wait_until("the first screen", first_screen, game) == "intro":
                e2e.press_key(env, "Escape")
                e2e.wait_until("the screen after the intro", lambda: (
                    first_screen() in ("language", "play")), game)
            if e2e.read_probe_screen(probe)[0] == "language":
                e2e.wait_for_probe_screen(game, probe, "language", e2e.MENU_GUARD_FRAMES)
                language = e2e.layout_rects(e2e.find_layout(build, source, "LanguageWindow.xml"))
                e2e.click(env, geometry, language[e2e.CHOSEN_BUTTON])
            e2e.wait_for_probe_screen(game, probe, "play")
            rects = {name: e2e.layout_rects(e2e.find_layout(build, source, name)) for name in
                     ("PlayWindow.xml", "ModeWindow.xml", "DescriptionWindow.xml",
                      "IngameWindow.xml")}
            menu, modes = rects["PlayWindow.xml"], rects["ModeWindow.xml"]
            description, ingame = rects["DescriptionWindow.xml"], rects["IngameWindow.xml"]
            e2e.look_at(env, game, geometry, menu, e2e.MAIN_MENU_BUTTONS, "main menu")
            e2e.click(env, geometry, menu["StartNewGame"])
            e2e.wait_for_probe_screen(game, probe, "mode")
            e2e.look_at(env, game, geometry, modes, e2e.MODE_BUTTONS, "mode screen")

            e2e.click(env, geometry, modes["Tutorial1"])
            e2e.wait_for_probe_screen(game, probe, "description")
            e2e.look_at(env, game, geometry, description,
                        ["DescriptionPanel"] + e2e.DESCRIPTION_MARKS, "description screen")
            e2e.log("the mode screen and the first mode's description show whole")
            e2e.click(env, geometry, description["Back"])
            e2e.wait_for_probe_screen(game, probe, "mode")

            hud = (ingame, e2e.HUD_BUTTONS, "in-game screen", None)
            e2e.start_mode(env, game, geometry, probe, modes, hud, 1)
            e2e.look_at_game(env, game, geometry, ingame, 1)
            # What lies under the panel the player does not see, however the window draws it.
            x0, y0, x1, y1 = e2e.ui_rect_in_window(geometry, ingame["GameDescription_background"])
            if not inside((x + x0, y + y0, x + x1, y + y1), work):
                raise e2e.Failure("the game's description panel lies at %.0f..%.0f on the screen, "
                                  "below the work area %s" % (y + y0, y + y1, work))
            e2e.log("the in-game screen shows whole, its description panel above the desktop's "
                    "panel")
            mode_screen = (modes, e2e.MODE_BUTTONS, "mode screen", None)
            e2e.leave_game(env, game, geometry, probe, ingame, mode_screen)
        finally:
            code = game.stop()
        if code != 0:
            raise e2e.Failure("the run ended with %d:\n%s" % (code, game.stderr_tail()))
    finally:
        for process in reversed(desktop):
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        display.close()


if __name__ == "__main__":
    for tool in ("openbox", "tint2", "xrandr", "xwininfo"):
        if e2e.shutil.which(tool) is None:
            print("missing tool: " + tool)
            sys.exit(1)
    sys.exit(e2e.main(run, __doc__, "zanthelo-wm-e2e-"))
