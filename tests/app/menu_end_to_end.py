#!/usr/bin/env python3
"""The game as a player meets it, on an X display of its own: a first start with no profile, from
the repository's root as a launcher would start it, plays the intro video (its pictures show
between black bars, a key skips the rest) and runs through the opening screens to the language
choice; an instant click (press and release at once, as a touchpad's tap sends it) on a language
button leads to the main menu and stores that language in game.abc. The window carries the game's
icon. From the main menu the settings menu and each of its screens are reached by clicks and left
again: the screenshot switch, a volume slider dragged (game.abc holds the new volume), the
language screen with its way back, the head-tracking screen, and the graphics screen, whose
"Accept" applies full screen and multisampling to the running game and stores them in
settings.ini. The next start, from the build folder, its intro skipped by a click, goes straight
to the main menu in that mode, over the 3D menu scene (the logo above the buttons, the lit
background beside them); from there "Help" opens the help screen, whose "Facebook" link reaches
the browser (a stand-in xdg-open that notes what it is given), "Credits" the credits, Escape goes
back to help and "Back" to the main menu. "Play" opens the mode screen: the first mode's
tutorial button opens its description, whose arrow steps the tutorial, and "Back" returns; the
first mode's button flies to the board, which fills with 64 jewels, and a player plays it from
the board the game writes for tests (ZANTHELO_GAME_PROBE, cells where the picture has them): a
pause hides the jewels there and resume shows them, a press on a jewel selects that jewel's cell,
a swap that makes a line scores and the HUD shows the new score; "MENU" asks to quit, "Yes" flies
back to the mode screen, whose "Back" returns to the main menu. Then the game starts with no size
options on other desktops and takes each one's size: at 1280 x 1024 (5:4, where only x 32 to 992
of the UI shows) the main menu, the mode screen and every mode's in-game screen show whole, the
first mode is played as above and each other mode started and left; at 1920 x 1080 (16:9) and
1440 x 900 (16:10) the menus and one walking mode's screen show whole, with its side board in its
frame, and a press there selects the jewel under it; at 1366 x 768 the menus and mode 2's screen
show whole, the webcam switch over the lit lattice included (told by its smooth body where the
lattice around it is rough, as the two average to one colour). Every mode's badge shows beside
its board, and a game's description panel below the board until its first points.
Clicks go only to a screen that the probe names as up (a picture alone may pass for the next
screen while the camera flies), and "MENU" only after a game's first ten frames, in which it does
nothing. A driver without an OpenGL 3.3 core context is refused with a message that says so. The
screens are recognised by their pictures: each layout's buttons must stand out from the picture
around them where the layout places them, the UI plane scaled by the window's height and
centred.

The starts, the game from the main menu ("Play" on, played full screen with multisampling as the
first start leaves the settings) and each desktop are scenarios of their own, with players of
their own (the game's and a desktop's player choose the language at a first start of their own),
so they can run side by side.

usage: menu_end_to_end.py BUILD_DIR SOURCE_DIR [SCENARIO...]   (every scenario when none is named)
       menu_end_to_end.py --scenarios                          (lists them)
Exit status 0 on success, 1 on failure."""

import functools
import importlib.util
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree
import zipfile

REFERENCE_WIDTH = 1024.0
REFERENCE_HEIGHT = 768.0
# Generous: two slow cores with a software renderer.
START_TIMEOUT_S = 120.0
SCREEN_TIMEOUT_S = 120.0
POLL_S = 0.25
# How long a click waits at most for the game to show a button hovered, and then pressed.
CLICK_HOVER_S = 5.0
CLICK_PRESS_S = 3.0
# Where a failing run leaves the last picture it looked at.
FAILURE_PICTURE = os.path.join(tempfile.gettempdir(), "menu_end_to_end_failure.ppm")

# The language buttons and the language each one chooses.
LANGUAGE_BUTTONS = {
    "ENGUnPressed": 0, "FRAUnPressed": 1, "ITAUnPressed": 2, "GERUnPressed": 3,
    "SPAUnPressed": 4, "RUSUnPressed": 5, "POLUnPressed": 6, "CZUnPressed": 7,
    "JAPUnPressed": 8, "SCHINUnPressed": 9, "KOREAUnPressed": 10, "TCHINUnPressed": 11,
}
# The language the test picks: not English, so that a default cannot pass for a choice.
CHOSEN_BUTTON = "GERUnPressed"
MAIN_MENU_BUTTONS = ["StartNewGame", "Info", "Settings", "Quit"]
HELP_BUTTONS = ["Credits", "More", "Twitter", "Facebook", "GooglePlus", "Back"]
# The credits: its one button and the thumb of the list's scroll bar (the list is long).
CREDITS_MARKS = ["Back", "scroll_thumb.png"]
# The element the language buttons sit on, when the layout has one.
LANGUAGE_PANEL = "LanguagePanel"
# What no picture shows, for a screen told by its own look alone.
NO_SCREEN = ({}, [], "nothing", None)
# The settings menu and its screens: layout, the buttons that tell it, its panel.
SETTINGS = ("SettingsWindow.xml", ["Graphics", "Sound", "Language", "3DET", "Screenshots", "Back"],
            "settings menu", "SettingsPanel")
SCREENSHOTS = ("ScreenshotWindow.xml", ["Off", "On", "Back"], "screenshot screen",
               "ScreenshotPanel")
SOUND = ("SoundWindow.xml", ["MaleButton", "FemaleButton", "Soundtrack1Button",
                             "Soundtrack2Button", "Back"], "sound screen", "SoundPanel")
# Its texts have no size in the layout, so its panel cannot be told plain; its buttons tell it.
HEAD_TRACKING = ("3DETWindow.xml", ["None", "FrontCamera", "Back"], "head-tracking screen", None)
GRAPHICS = ("graphicswindow.xml", ["Resolution", "Antyaliasing", "ToggleFullscreen", "Accept",
                                   "Back"], "graphics screen", "GraphicsPanel")
# Where the music slider is dragged from (full volume) and to (half), in UI units along its
# groove, and the volume that must reach game.abc.
MODE_BUTTONS = ["Mode1", "Mode2", "Mode3", "Mode4", "Mode5", "Mode6", "Back"]
DESCRIPTION_MARKS = ["next_arrow", "Back"]
HUD_BUTTONS = ["PAUSE", "RESTART", "MENU", "SoundPopup_Button"]
BOARD_SIZE = 8
# Each mode's play state and the fewest jewels its board shows once there: modes 1 and 2 start
# full, the others begin with a few arrivals or their level's pool.
MODE_BOARDS = [("m1_wait", 64), ("m2_wait", 64), ("m3_wait", 1), ("m4_wait", 1), ("m5_wait", 1),
               ("m6_wait", 1)]
# The in-game screen's "MENU" does nothing in a game's first ten frames: a click that early is
# lost, as it is for a player.
MENU_GUARD_FRAMES = 10
# Seconds a pointer rests before and after each press on the board: a frame may take a few
# hundred milliseconds on a loaded machine.
BOARD_CLICK_REST_S = 0.5

MUSIC_GROOVE = "MusicGroove"
DRAGGED_MUSIC_VOLUME = 0.5


class Failure(Exception):
    pass


def log(text):
    print(text, flush=True)


# --- Layouts ---------------------------------------------------------------------------------

def find_layout(build, source, name):
    """The layout's text as the built pack holds it, else from its source in content/."""
    member = "res-pc/ui/" + name.lower()
    try:
        with zipfile.ZipFile(os.path.join(build, "resources.vfs")) as pack:
            return pack.read(member).decode("utf-8")
    except (OSError, KeyError, zipfile.BadZipFile):
        pass
    path = os.path.join(source, "content", member)
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            return f.read()
    return None


def layout_rects(text):
    """name -> (x, y, width, height) in the 1024 x 768 reference space; an element without a name
    (a scroll bar's image) goes by its file. A centered element's position is its centre."""
    rects = {}
    for element in ElementTree.fromstring(text).iter():
        a = element.attrib
        key = a.get("name", a.get("file"))
        if key and all(k in a for k in ("posx", "posy", "sizex", "sizey")):
            x, y, w, h = (float(a[k]) for k in ("posx", "posy", "sizex", "sizey"))
            if float(a.get("centered", "0")) > 0:
                x, y = x - w / 2, y - h / 2
            rects[key] = (x, y, w, h)
    return rects


def find_define(build, source, key):
    """A value of the game's defines.xml, as the built pack holds it, else from content/."""
    member = "res-common/common/defines.xml"
    text = None
    try:
        with zipfile.ZipFile(os.path.join(build, "resources.vfs")) as pack:
            text = pack.read(member).decode("utf-8")
    except (OSError, KeyError, zipfile.BadZipFile):
        with open(os.path.join(source, "content", member), encoding="utf-8") as f:
            text = f.read()
    for element in ElementTree.fromstring(text).iter("define"):
        if element.attrib.get("key") == key:
            return element.attrib.get("value")
    return None


# --- The display -----------------------------------------------------------------------------

class Display:
    def __init__(self, width, height):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (width, height),
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + START_TIMEOUT_S
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline or self.server.poll() is not None:
                raise Failure("Xvfb did not start")
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        self.name = ":" + number.decode().strip()

    def close(self):
        self.server.terminate()
        try:
            self.server.wait(10)
        except subprocess.TimeoutExpired:
            self.server.kill()


def xdotool(env, *arguments):
    done = subprocess.run(["xdotool"] + list(arguments), env=env, capture_output=True, text=True)
    return done.returncode, done.stdout


def move_pointer(env, x, y):
    """Moves the pointer and waits until the server has it there. xdotool's --sync waits for a
    motion event, which never comes when the pointer already stands there (it gives up after
    about 15 s), so that case is answered at once."""
    x, y = int(x), int(y)
    code, out = xdotool(env, "getmouselocation", "--shell")
    if code == 0 and "X=%d\n" % x in out and "Y=%d\n" % y in out:
        return
    xdotool(env, "mousemove", "--sync", str(x), str(y))


def game_window(env):
    """(window id, client x and y on the screen, client width and height), or None. Read with
    xwininfo: under a window manager xdotool's geometry counts the frame's title bar twice."""
    code, out = xdotool(env, "search", "--onlyvisible", "--name", "^Zanthelo$")
    if code != 0 or not out.split():
        return None
    window = out.split()[0]
    done = subprocess.run(["xwininfo", "-id", window], env=env, capture_output=True, text=True)
    values = dict(re.findall(r"^\s*(Absolute upper-left [XY]|Width|Height):\s+(-?\d+)$",
                             done.stdout, re.MULTILINE))
    if done.returncode != 0 or len(values) != 4:
        return None
    return (window, int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
            int(values["Width"]), int(values["Height"]))


def grab(env, geometry):
    """The window's pixels as rows of (r, g, b), read from the screen."""
    done = subprocess.run(["xwd", "-root", "-silent"], env=env, capture_output=True)
    if done.returncode != 0:
        return None
    data = done.stdout
    header = struct.unpack(">25I", data[:100])
    header_size, ncolors = header[0], header[19]
    width, height = header[4], header[5]
    byte_order, bits_per_pixel, bytes_per_line = header[7], header[11], header[12]
    masks = header[14:17]
    # Depth 24 comes four bytes a pixel, or three packed ones when a window manager runs.
    if bits_per_pixel not in (24, 32):
        raise Failure("unexpected xwd pixel size %d" % bits_per_pixel)
    size = bits_per_pixel // 8
    pixels = data[header_size + 12 * ncolors:]
    shifts = [(mask & -mask).bit_length() - 1 for mask in masks]
    _, left, top, w, h = geometry
    read = channel_reader(pixels, size, byte_order, masks, shifts)

    def pixel(x, y):
        x = min(max(x, 0), w - 1) + left
        y = min(max(y, 0), h - 1) + top
        if x < 0 or y < 0 or x >= width or y >= height:
            return (0, 0, 0)
        return read(y * bytes_per_line + x * size)

    return pixel


def channel_reader(pixels, size, byte_order, masks, shifts):
    """The (r, g, b) of the pixel at a byte offset. The tests look at over a million pixels a
    run: channels that are whole bytes, as the servers here give them, are read as bytes."""
    if all(shift % 8 == 0 and mask == 0xFF << shift for mask, shift in zip(masks, shifts)):
        at = [shift // 8 if byte_order == 0 else size - 1 - shift // 8 for shift in shifts]
        r, g, b = at
        return lambda offset: (pixels[offset + r], pixels[offset + g], pixels[offset + b])
    order = "little" if byte_order == 0 else "big"

    def read(offset):
        value = int.from_bytes(pixels[offset:offset + size], order)
        return tuple((value & m) >> s for m, s in zip(masks, shifts))

    return read


def save_picture(pixel, geometry, path):
    """The window as a PPM file, for looking at a failure."""
    w, h = geometry[3], geometry[4]
    rows = bytearray()
    for y in range(h):
        for x in range(w):
            rows.extend(pixel(x, y))
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h))
        f.write(bytes(rows))


def region_mean(pixel, x0, y0, x1, y1, step=2):
    r = g = b = count = 0
    for y in range(int(y0), int(y1), step):
        for x in range(int(x0), int(x1), step):
            p = pixel(x, y)
            r += p[0]
            g += p[1]
            b += p[2]
            count += 1
    return [t / max(count, 1) for t in (r, g, b)]


def ui_scale(geometry):
    """Window pixels per unit of the 1024 x 768 UI plane: the plane is scaled by the window's
    height."""
    return geometry[4] / REFERENCE_HEIGHT


def ui_to_window(geometry, x, y):
    """A point of the UI plane in window pixels. The plane is centred: a window narrower than
    4:3 shows only its middle (x 32 to 992 at 5:4), a wider one the scene beside it too."""
    s = ui_scale(geometry)
    return (geometry[3] - REFERENCE_WIDTH * s) / 2 + x * s, y * s


def ui_rect_in_window(geometry, rect):
    """(x0, y0, x1, y1) in window pixels of a UI rectangle (x, y, width, height)."""
    x, y, rw, rh = rect
    x0, y0 = ui_to_window(geometry, x, y)
    x1, y1 = ui_to_window(geometry, x + rw, y + rh)
    return x0, y0, x1, y1


def stands_out(pixel, geometry, rect):
    """A button is drawn where its rectangle is when its inside differs from a band around it."""
    w, h = geometry[3], geometry[4]
    s = ui_scale(geometry)
    x0, y0, x1, y1 = ui_rect_in_window(geometry, rect)
    inside = region_mean(pixel, x0 + 2, y0 + 2, x1 - 2, y1 - 2)
    # A thin band just outside: buttons of a layout may stand only a few units apart.
    gap, band = 2.0 * s, 8.0 * s
    ring = []
    for (a, b, c, d) in ((x0, y0 - band, x1, y0 - gap), (x0, y1 + gap, x1, y1 + band),
                         (x0 - band, y0, x0 - gap, y1), (x1 + gap, y0, x1 + band, y1)):
        if c > a and d > b and c > 0 and d > 0 and a < w and b < h:
            ring.append(region_mean(pixel, max(a, 0), max(b, 0), min(c, w), min(d, h)))
    if not ring:
        return False
    around = [sum(r[i] for r in ring) / len(ring) for i in range(3)]
    return sum(abs(inside[i] - around[i]) for i in range(3)) > 24


def roughness(pixel, x0, y0, x1, y1, step=2):
    """How much neighbouring samples along the rows of a region differ, on average."""
    total = count = 0
    for y in range(int(y0), int(y1), step):
        previous = None
        for x in range(int(x0), int(x1), step):
            sample = pixel(x, y)
            if previous is not None:
                total += sum(abs(a - b) for a, b in zip(sample, previous))
                count += 1
            previous = sample
    return total / max(count, 1)


def smooth_over_texture(pixel, geometry, rect):
    """An element drawn over the textured scene shows as a smooth body (its upper part, above a
    caption, or for a flat panel of text its left margin) where a band around it is rough, even
    when the two average to the same colour."""
    s = ui_scale(geometry)
    x0, y0, x1, y1 = ui_rect_in_window(geometry, rect)
    body = min(roughness(pixel, x0 + 8 * s, y0 + 4 * s, x1 - 8 * s, y0 + (y1 - y0) * 0.3),
               roughness(pixel, x0 + 8 * s, y0 + 6 * s, x0 + 18 * s, y1 - 6 * s))
    gap, band = 2.0 * s, 8.0 * s
    w, h = geometry[3], geometry[4]
    bands = [roughness(pixel, max(a, 0), max(b, 0), min(c, w), min(d, h))
             for (a, b, c, d) in ((x0, y0 - band, x1, y0 - gap), (x0, y1 + gap, x1, y1 + band),
                                  (x0 - band, y0, x0 - gap, y1), (x1 + gap, y0, x1 + band, y1))
             if c > a and d > b and c > 0 and d > 0 and a < w and b < h]
    if not bands:
        return False
    around = sum(bands) / len(bands)
    return around > 8 and body * 3 < around


def not_blank(pixel, geometry):
    w, h = geometry[3], geometry[4]
    seen = set()
    for y in range(0, h, max(h // 24, 1)):
        for x in range(0, w, max(w // 32, 1)):
            seen.add(tuple(c // 16 for c in pixel(x, y)))
    return len(seen) >= 4


def panel_is_plain(pixel, geometry, rects, panel):
    """The free parts of a panel (inside it, away from the other elements) are smooth: no
    neighbouring samples differ much. Tells a panel screen from a busy 3D scene behind buttons,
    and from another screen on the same panel."""
    px, py, pw, ph = rects[panel]
    margin = 12.0
    others = [r for name, r in rects.items() if name != panel and r[2] > 0 and r[3] > 0]
    differences = []
    y = py + margin
    while y < py + ph - margin:
        previous = None
        x = px + margin
        while x < px + pw - margin:
            free = all(not (r[0] - margin <= x <= r[0] + r[2] + margin and
                            r[1] - margin <= y <= r[1] + r[3] + margin) for r in others)
            if free:
                wx, wy = ui_to_window(geometry, x, y)
                sample = pixel(int(wx), int(wy))
                if previous is not None:
                    differences.append(sum(abs(a - b) for a, b in zip(sample, previous)))
                previous = sample
            else:
                previous = None
            x += 6.0
        y += 6.0
    if not differences:
        return False
    # Smooth on the whole, and hardly a sharp edge: another screen's texts on the same panel are
    # few samples, but each one sharp.
    sharp = sum(1 for difference in differences if difference > 48)
    return sum(differences) / len(differences) < 12 and sharp <= len(differences) // 100


def screen_shown(pixel, geometry, rects, names, panel=None):
    drawn = [name for name in names if name in rects and stands_out(pixel, geometry, rects[name])]
    shown = not_blank(pixel, geometry) and len(drawn) >= max(1, (len(names) * 3 + 3) // 4)
    if shown and panel is not None and panel in rects:
        shown = panel_is_plain(pixel, geometry, rects, panel)
    return shown, drawn


def intro_shown(pixel, geometry):
    """The intro video: a 16:9 picture across the window's width between black bars (the window
    is 4:3), its stage a dark indigo or the jewels and title on it. Returns (shown, what)."""
    w, h = geometry[3], geometry[4]
    band = w * 9 // 16
    top = (h - band) // 2
    # The bars are black all over (the splash's dark edges are not).
    brightest_bar = max(sum(pixel(x, y))
                        for (y0, y1) in ((0, top - 4), (top + band + 4, h))
                        for y in range(y0, max(y1, y0 + 1), 6) for x in range(0, w, 8))
    stage = region_mean(pixel, 0, top + band // 8, w, top + band * 7 // 8, 6)
    indigo = stage[2] > stage[1] + 8 and stage[2] > 30
    return brightest_bar < 24 and indigo, "brightest bar pixel %d, stage %s" % (
        brightest_bar, ["%.0f" % c for c in stage])


def wait_for_intro(env, game, geometry):
    deadline = time.monotonic() + SCREEN_TIMEOUT_S
    what = "nothing grabbed"
    pixel = None
    while time.monotonic() < deadline:
        if not game.alive():
            raise Failure("the game ended while waiting for the intro:\n" + game.stderr_tail())
        pixel = grab(env, geometry)
        if pixel is not None:
            shown, what = intro_shown(pixel, geometry)
            if shown:
                return what
        time.sleep(POLL_S / 2)
    if pixel is not None:
        save_picture(pixel, geometry, FAILURE_PICTURE)
    raise Failure("the intro's pictures did not show within %.0f s (last: %s; picture: %s)"
                  % (SCREEN_TIMEOUT_S, what, FAILURE_PICTURE))


def press_key(env, key):
    """A player's key press lasts a while, like a click (see click)."""
    xdotool(env, "keydown", key)
    time.sleep(0.2)
    xdotool(env, "keyup", key)


def scene_shown(pixel, geometry, menu_rects):
    """The 3D menu scene behind the main menu: the gold logo centred above the buttons, and the
    lit, textured background beside them. Returns (shown, what was missing)."""
    w, h = geometry[3], geometry[4]
    buttons_top = min(menu_rects[name][1] for name in MAIN_MENU_BUTTONS if name in menu_rects)
    band_bottom = buttons_top * h / REFERENCE_HEIGHT
    gold = total = 0
    for y in range(int(h * 0.05), int(band_bottom), 3):
        for x in range(int(w * 0.25), int(w * 0.75), 3):
            r, g, b = pixel(x, y)
            total += 1
            if r > 170 and g > 120 and r - b > 80:
                gold += 1
    missing = []
    if total == 0 or gold < total * 0.02:
        missing.append("logo (%d gold samples of %d)" % (gold, total))
    for side, (x0, x1) in (("left", (0.02, 0.2)), ("right", (0.8, 0.98))):
        samples = [pixel(int(w * x0 + (w * (x1 - x0)) * i / 12), int(h * (0.3 + 0.6 * j / 12)))
                   for i in range(12) for j in range(12)]
        brightness = [sum(p) / 3 for p in samples]
        mean = sum(brightness) / len(brightness)
        spread = max(brightness) - min(brightness)
        if mean < 25 or spread < 20:
            missing.append("%s background (mean %.0f, spread %.0f)" % (side, mean, spread))
    return not missing, missing


# --- The game --------------------------------------------------------------------------------

# Libraries the game maps only once a media file or the webcam needs them.
LATE_LIBRARIES = ("libavcodec", "libavformat", "libswscale", "libopencv")


def mapped_libraries(pid):
    """The shared objects in the process's address space."""
    with open("/proc/%d/maps" % pid) as maps:
        paths = {line.split()[-1] for line in maps if "/" in line}
    return sorted(path for path in paths if ".so" in os.path.basename(path))


def late_libraries_mapped(pid):
    """The files of LATE_LIBRARIES in the process's address space."""
    return [path for path in mapped_libraries(pid)
            if os.path.basename(path).startswith(LATE_LIBRARIES)]


class Game:
    def __init__(self, build, env, cwd=None):
        self.errors = tempfile.TemporaryFile()
        self.process = subprocess.Popen([os.path.join(build, "zanthelo")], cwd=cwd or build,
                                        env=env, stdout=subprocess.DEVNULL, stderr=self.errors)

    def alive(self):
        return self.process.poll() is None

    def stop(self):
        """Asks the game to quit as the window's close would, and waits for it."""
        if self.alive():
            self.process.send_signal(signal.SIGTERM)
        try:
            code = self.process.wait(60)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise Failure("the game did not end within 60 s of the quit request")
        return code

    def stderr_tail(self):
        self.errors.seek(0)
        lines = self.errors.read().decode(errors="replace").splitlines()
        return "\n".join(line for line in lines if not line.startswith("LOG AT"))[-3000:]


def wait_for_window(env, game):
    deadline = time.monotonic() + START_TIMEOUT_S
    while time.monotonic() < deadline:
        if not game.alive():
            raise Failure("the game ended before its window appeared:\n" + game.stderr_tail())
        geometry = game_window(env)
        if geometry is not None and geometry[3] > 0:
            return geometry
        time.sleep(POLL_S)
    raise Failure("no game window within %.0f s" % START_TIMEOUT_S)


def wait_for_screen(env, game, geometry, target, other, refuse_other=False):
    """Polls the window until the target screen shows and the other one does not; both are
    (rects, button names, what, panel or None). With refuse_other, the other screen showing is a
    failure."""
    rects, names, what, panel = target
    deadline = time.monotonic() + SCREEN_TIMEOUT_S
    drawn = []
    pixel = None
    while time.monotonic() < deadline:
        if not game.alive():
            raise Failure("the game ended while waiting for the %s:\n%s" % (what, game.stderr_tail()))
        pixel = grab(env, geometry)
        if pixel is not None:
            shown, drawn = screen_shown(pixel, geometry, rects, names, panel)
            # A screen of buttons alone cannot be up over the target's plain panel, though its
            # rectangles may happen to hold the target's own buttons.
            other_shown = False
            if panel not in rects or other[3] is not None:
                other_shown, _ = screen_shown(pixel, geometry, other[0], other[1], other[3])
            if shown and not other_shown:
                return pixel
            if refuse_other and other_shown and not shown:
                save_picture(pixel, geometry, FAILURE_PICTURE)
                raise Failure("the %s showed up while waiting for the %s (picture: %s)"
                              % (other[2], what, FAILURE_PICTURE))
        time.sleep(POLL_S)
    if pixel is not None:
        save_picture(pixel, geometry, FAILURE_PICTURE)
    raise Failure("the %s did not show within %.0f s (buttons seen: %s; last picture: %s)%s"
                  % (what, SCREEN_TIMEOUT_S, drawn, FAILURE_PICTURE, witness_report(pixel)))


def read_profile_language(data_home, source):
    fields = read_profile(data_home, source)
    return None if fields is None else fields["language"]


def read_profile(data_home, source):
    """The fields of game.abc, or None while there is none."""
    path = os.path.join(data_home, "Zanthelo", "game.abc")
    if not os.path.exists(path):
        return None
    spec = importlib.util.spec_from_file_location(
        "decode_profile", os.path.join(source, "tests", "core", "decode_profile.py"))
    decoder = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(decoder)
    with open(os.path.join(source, "core", "include", "core", "profile_format.h")) as f:
        salt = re.search(r'kProfileSealSalt\s*=\s*"((?:[^"\\]|\\.)*)"', f.read()).group(1)
    with open(path, "rb") as f:
        sealed = f.read()
    return decoder.decode(decoder.unseal(sealed, salt.encode()))


def read_settings(config_home):
    """The display settings' values from settings.ini, as numbers; empty while there is none."""
    values = {}
    path = os.path.join(config_home, "Zanthelo", "settings.ini")
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                name, _, value = line.strip().partition("=")
                if value.isdigit():
                    values[name] = int(value)
    return values


def button_look(env, geometry, rect):
    """The mean colour of the upper part of a button's body (above its caption), or None."""
    pixel = grab(env, geometry)
    if pixel is None:
        return None
    x0, y0, x1, y1 = ui_rect_in_window(geometry, (rect[0], rect[1], rect[2], rect[3] * 0.3))
    return region_mean(pixel, x0 + 8, y0 + 3, x1 - 8, y1)


def wait_for_change(env, geometry, rect, before, limit_s):
    """Polls the button's look until it differs from before; gives up quietly after the limit.
    Returns the last look."""
    deadline = time.monotonic() + limit_s
    look = before
    while time.monotonic() < deadline:
        look = button_look(env, geometry, rect)
        if before is None or (look is not None and
                              sum(abs(a - b) for a, b in zip(look, before)) > 12):
            break
        time.sleep(0.05)
    return look


def click(env, geometry, rect, instant=False):
    """A player's click, paced by what the game shows: the pointer rests on the button until the
    game draws it in its hover colour, the button is held until its look changes (pressed, or the
    next screen), then let go. A release the game has not seen yet would make the next press a
    held one; that happens when frames are slow (a loaded machine, the first frames after a
    device reset). A target that shows neither look is clicked after the limits. An instant click
    presses and lets go at once, so both reach the game between two of its frames."""
    _, left, top = geometry[:3]
    cx, cy = ui_to_window(geometry, rect[0] + rect[2] / 2, rect[1] + rect[3] / 2)
    x, y = left + int(cx), top + int(cy)
    if instant:
        move_pointer(env, x, y)
        time.sleep(POLL_S)
        xdotool(env, "click", "1")
        return
    away = button_look(env, geometry, rect)
    move_pointer(env, x, y)
    time.sleep(0.1)
    hovered = wait_for_change(env, geometry, rect, away, CLICK_HOVER_S)
    xdotool(env, "mousedown", "1")
    time.sleep(0.1)
    wait_for_change(env, geometry, rect, hovered, CLICK_PRESS_S)
    xdotool(env, "mouseup", "1")
    # The pointer rests a moment too: the release is reported where the pointer is when the game
    # next looks, and a move in the same frame would carry it off the button.
    time.sleep(0.2)


def drag(env, geometry, x0, x1, y, steps=6):
    """Presses at (x0, y) in UI units, moves to (x1, y) over a few frames and lets go there."""
    _, left, top = geometry[:3]

    def at(x):
        wx, wy = ui_to_window(geometry, x, y)
        return str(left + int(wx)), str(top + int(wy))

    move_pointer(env, *at(x0))
    time.sleep(POLL_S)
    xdotool(env, "mousedown", "1")
    time.sleep(0.2)
    for i in range(1, steps + 1):
        move_pointer(env, *at(x0 + (x1 - x0) * i / steps))
        time.sleep(0.1)
    time.sleep(0.2)
    xdotool(env, "mouseup", "1")


def wait_until(what, test, game):
    deadline = time.monotonic() + SCREEN_TIMEOUT_S
    value = None
    while time.monotonic() < deadline:
        if not game.alive():
            raise Failure("the game ended while waiting for %s:\n%s" % (what, game.stderr_tail()))
        value = test()
        if value:
            return value
        time.sleep(POLL_S)
    raise Failure("no %s within %.0f s%s" % (what, SCREEN_TIMEOUT_S, witness_report()))


# Tells a failed wait what the game is doing: set while a game writes its probe (see watch_game).
WITNESS = None


def watch_game(env, geometry, probe, screens):
    """From now on a failed wait also tells what the probe holds and which of the screens (as
    wait_for_screen takes them) the window shows."""
    global WITNESS

    def report(pixel):
        board = read_probe(probe)
        game = "no game" if board is None else "a game in %s with %d jewels, score %s%s" % (
            board[1], len(board[3]), board[2],
            ", held by a dialog" if read_probe_suspended(probe) else "")
        screen, frames = read_probe_screen(probe)
        if pixel is None:
            pixel = grab(env, geometry)
        shown = [] if pixel is None else [
            what for rects, names, what, panel in screens
            if screen_shown(pixel, geometry, rects, names, panel)[0]]
        return "; the probe shows screen %s (%d frames) and %s; the window looks like %s" % (
            screen, frames, game, " or ".join(shown) if shown else "none of %s" % ", ".join(
                known[2] for known in screens))

    WITNESS = report


def stop_watching():
    global WITNESS
    WITNESS = None


def witness_report(pixel=None):
    return "" if WITNESS is None else WITNESS(pixel)


def visit_settings(env, game, geometry, build, source, main_menu, language_screen, menu_rects):
    """From the main menu through the settings menu and each of its screens, and back."""

    def screen(spec):
        layout, names, what, panel = spec
        text = find_layout(build, source, layout)
        if text is None:
            raise Failure("the layout %s is missing" % layout)
        rects = layout_rects(text)
        return (rects, [name for name in names if name in rects], what, panel)

    settings, shots, sound, head_tracking, graphics = (
        screen(spec) for spec in (SETTINGS, SCREENSHOTS, SOUND, HEAD_TRACKING, GRAPHICS))
    language_from_settings = (language_screen[0], language_screen[1] + ["Back"],
                              "language screen with its way back", language_screen[3])
    config_home, data_home = env["XDG_CONFIG_HOME"], env["XDG_DATA_HOME"]

    # The main menu's buttons may seem to stand out over the settings menu's: the settings menu
    # is told by its own buttons on its plain panel alone (the panel's free parts would show
    # another screen's buttons or the scene).
    click(env, geometry, menu_rects["Settings"])
    wait_for_screen(env, game, geometry, settings, NO_SCREEN)
    log("settings menu shown")

    # Screenshots on; "Back" returns without saving, the settings menu saves when it is left.
    click(env, geometry, settings[0]["Screenshots"])
    wait_for_screen(env, game, geometry, shots, settings)
    click(env, geometry, shots[0]["On"])
    click(env, geometry, shots[0]["Back"])
    wait_for_screen(env, game, geometry, settings, shots)
    log("screenshot screen shown and left by Back")

    # The music slider dragged to half its groove; Escape leaves and saves the volume.
    click(env, geometry, settings[0]["Sound"])
    wait_for_screen(env, game, geometry, sound, settings)
    gx, gy, gw, gh = sound[0][MUSIC_GROOVE]
    drag(env, geometry, gx + gw - 2, gx + gw * DRAGGED_MUSIC_VOLUME, gy + gh / 2)
    press_key(env, "Escape")
    wait_for_screen(env, game, geometry, settings, sound)

    def music_saved():
        fields = read_profile(data_home, source)
        if fields and abs(fields["volumes"][1] - DRAGGED_MUSIC_VOLUME) < 0.05:
            return fields["volumes"]
        return None

    volumes = wait_until("the dragged music volume in game.abc", music_saved, game)
    log("sound screen: the music slider dragged, game.abc holds volumes %s" %
        ", ".join("%.2f" % v for v in volumes))

    click(env, geometry, settings[0]["Language"])
    wait_for_screen(env, game, geometry, language_from_settings, settings)
    # The language buttons may seem to stand out over the settings menu, on the same panel.
    click(env, geometry, language_screen[0]["Back"])
    wait_for_screen(env, game, geometry, settings, NO_SCREEN)
    log("language screen shown with its way back, and left by it")

    click(env, geometry, settings[0]["3DET"])
    wait_for_screen(env, game, geometry, head_tracking, settings)
    click(env, geometry, head_tracking[0]["Back"])
    wait_for_screen(env, game, geometry, settings, head_tracking)
    log("head-tracking screen shown and left by Back")

    # Full screen and the next multisampling (when there is one), applied by "Accept".
    click(env, geometry, settings[0]["Graphics"])
    wait_for_screen(env, game, geometry, graphics, settings)
    click(env, geometry, graphics[0]["Antyaliasing"])
    click(env, geometry, graphics[0]["ToggleFullscreen"])
    click(env, geometry, graphics[0]["Accept"])

    def full_screen_stored():
        values = read_settings(config_home)
        return values if values.get("FULLSCREEN_MODE") == 1 else None

    stored = wait_until("full screen in settings.ini", full_screen_stored, game)
    log("graphics screen: Accept stored %s" % ", ".join("%s=%d" % kv for kv in sorted(stored.items())))
    # The game goes on drawing after the device was reset, and answers the pointer.
    wait_for_screen(env, game, geometry, graphics, settings)
    click(env, geometry, graphics[0]["Back"])
    wait_for_screen(env, game, geometry, settings, graphics)

    press_key(env, "Escape")
    wait_for_screen(env, game, geometry, main_menu, settings)
    wait_until("the screenshot switch in game.abc",
               lambda: (read_profile(data_home, source) or {}).get("screenshots") == 1, game)
    log("back on the main menu; leaving the settings saved the screenshot switch")
    return stored


def window_icon_size(env, window):
    """(width, height) of the icon the window gives the desktop, or None."""
    done = subprocess.run(["xprop", "-id", window, "_NET_WM_ICON"], env=env, capture_output=True,
                          text=True)
    # xprop draws the icon ("Icon (64 x 64):") or, in older versions, lists its numbers.
    match = (re.search(r"_NET_WM_ICON\(CARDINAL\) =\s*Icon \((\d+) x (\d+)\)", done.stdout) or
             re.search(r"_NET_WM_ICON\(CARDINAL\) = (\d+), (\d+)", done.stdout))
    return (int(match.group(1)), int(match.group(2))) if match else None


def refuses_old_driver(build, env):
    """A driver that offers no OpenGL 3.3 core context: the game ends with code 1 and tells the
    player what is missing (the box goes to stderr without dialogs)."""
    old = dict(env, MESA_GL_VERSION_OVERRIDE="3.0", MESA_GLSL_VERSION_OVERRIDE="130")
    done = subprocess.run([os.path.join(build, "zanthelo")], cwd=build, env=old,
                          capture_output=True, text=True, timeout=START_TIMEOUT_S)
    if done.returncode != 1 or "OpenGL 3.3 Core Profile Not Supported" not in done.stderr:
        raise Failure("without OpenGL 3.3 the game ended with %d and said:\n%s"
                      % (done.returncode, done.stderr[-2000:]))
    return [line for line in done.stderr.splitlines() if "OpenGL 3.3" in line][0]


def player_environment(scratch, display):
    """A fresh player on the given display: home and XDG folders of its own, software GL. The
    driver compiles every shader as at a first start, unless the caller names a shader cache to
    share (MESA_SHADER_CACHE_DIR: the test suite's runs do)."""
    env = dict(os.environ)
    for key in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
        env[key] = os.path.join(scratch, key.lower())
        os.makedirs(env[key], exist_ok=True)
    env.update(DISPLAY=display.name, ZANTHELO_NO_DIALOGS="1", LIBGL_ALWAYS_SOFTWARE="1")
    if "MESA_SHADER_CACHE_DIR" not in env:
        env["MESA_SHADER_CACHE_DISABLE"] = "true"
    env.setdefault("ALSOFT_DRIVERS", "null")
    return env


def written_player(build, scratch, display):
    """A player whose game.abc tests/core/profile_writer wrote (Japanese, pending uploads, scores
    for modes 2, 4 and 6; machine id 0, so that it loads here); returns the environment."""
    env = player_environment(scratch, display)
    env.pop("XAUTHORITY", None)
    writer_out = os.path.join(scratch, "writer")
    subprocess.run([os.path.join(build, "tests", "core", "profile_writer"), writer_out, "0"],
                   check=True, stdout=subprocess.DEVNULL)
    profile_folder = os.path.join(env["XDG_DATA_HOME"], "Zanthelo")
    os.makedirs(profile_folder)
    shutil.copy(os.path.join(writer_out, "Zanthelo", "game.abc"), profile_folder)
    return env


def install_link_opener(scratch, env):
    """An xdg-open first on the PATH that notes its arguments instead of starting a browser.
    Returns the file it writes."""
    folder = os.path.join(scratch, "bin")
    os.makedirs(folder, exist_ok=True)
    opened = os.path.join(scratch, "opened.txt")
    script = os.path.join(folder, "xdg-open")
    with open(script, "w") as f:
        f.write("#!/bin/sh\nprintf '%%s\\n' \"$@\" >> '%s'\n" % opened)
    os.chmod(script, 0o755)
    env["PATH"] = folder + os.pathsep + env.get("PATH", "")
    return opened


def help_screens(env, game, geometry, build, source, main_menu, opened):
    """From the main menu to help, a web link, the credits and back, by clicks and Escape."""
    help_layout = find_layout(build, source, "HelpWindow.xml")
    credits_layout = find_layout(build, source, "CreditsWindow.xml")
    if help_layout is None or credits_layout is None:
        raise Failure("the help and credits layouts are missing")
    help_rects = layout_rects(help_layout)
    credits_rects = layout_rects(credits_layout)
    menu_rects = main_menu[0]
    help_screen = (help_rects, HELP_BUTTONS, "help screen", None)
    credits_screen = (credits_rects, CREDITS_MARKS, "credits", None)

    click(env, geometry, menu_rects["Info"])
    wait_for_screen(env, game, geometry, help_screen, main_menu)
    log("help screen shown; a click on Facebook")
    link = find_define(build, source, "FacebookLink")
    click(env, geometry, help_rects["Facebook"])
    deadline = time.monotonic() + SCREEN_TIMEOUT_S
    seen = []
    while time.monotonic() < deadline and not seen:
        if os.path.exists(opened):
            with open(opened) as f:
                seen = f.read().split()
        time.sleep(POLL_S)
    if seen != [link]:
        raise Failure("the browser was asked for %r, not %r" % (seen, link))
    log("the browser was asked for %s" % link)

    click(env, geometry, help_rects["Credits"])
    wait_for_screen(env, game, geometry, credits_screen, help_screen)
    log("credits shown; Escape")
    xdotool(env, "key", "Escape")
    # The credits' marks fall on the help screen's buttons, so help is told by its own buttons,
    # which the credits do not have.
    wait_for_screen(env, game, geometry, help_screen, main_menu)
    log("back on the help screen; a click on Back")
    click(env, geometry, help_rects["Back"])
    wait_for_screen(env, game, geometry, main_menu, help_screen)
    log("back on the main menu")


def read_probe_screen(path):
    """The screen the game has up, as its probe names it, and the frames it has been up (the
    probe stops counting at 100); (None, 0) before the probe is written."""
    try:
        with open(path) as f:
            lines = f.read().splitlines()
    except OSError:
        return None, 0
    words = lines[0].split() if lines else []
    if len(words) != 3 or words[0] != "screen":
        return None, 0
    return words[1], int(words[2])


def read_probe_suspended(path):
    """Whether a dialog holds the running game; False without a game."""
    try:
        with open(path) as f:
            return "suspended 1" in f.read().splitlines()
    except OSError:
        return False


def read_probe(path):
    """The board the game wrote: (back-buffer size, state, score, {(row, column): (kind, x, y)}),
    or None while there is no game."""
    try:
        with open(path) as f:
            lines = f.read().splitlines()
    except OSError:
        return None
    size, state, score, cells = None, None, None, {}
    for line in lines:
        words = line.split()
        if not words:
            continue
        if words[0] == "size":
            size = (int(words[1]), int(words[2]))
        elif words[0] == "state":
            state = words[1] if len(words) > 1 else ""
        elif words[0] == "score":
            score = int(words[1])
        elif words[0] == "cell":
            cells[(int(words[1]), int(words[2]))] = (int(words[3]), float(words[4]),
                                                     float(words[5]))
    if size is None:
        return None
    return size, state, score, cells


def read_probe_player(path):
    """What a scripted player waits for: (whether the board is at rest, the selected cell or
    None); (False, None) without a game."""
    try:
        with open(path) as f:
            lines = f.read().splitlines()
    except OSError:
        return False, None
    rest, selected = False, None
    for line in lines:
        words = line.split()
        if words[:1] == ["rest"]:
            rest = words[1:] == ["1"]
        elif words[:1] == ["selected"] and len(words) == 3:
            selected = (int(words[1]), int(words[2]))
    return rest, selected


def find_line_swap(cells):
    """Two neighbouring cells of different kinds whose swap lines up three or more."""
    kinds = {cell: value[0] for cell, value in cells.items()}

    def lines_through(grid, row, column):
        kind = grid.get((row, column))
        if kind is None:
            return False
        for dr, dc in ((0, 1), (1, 0)):
            run = 1
            for sign in (1, -1):
                r, c = row + sign * dr, column + sign * dc
                while grid.get((r, c)) == kind:
                    run += 1
                    r, c = r + sign * dr, c + sign * dc
            if run >= 3:
                return True
        return False

    for row in range(BOARD_SIZE):
        for column in range(BOARD_SIZE):
            for other in ((row, column + 1), (row + 1, column)):
                a, b = kinds.get((row, column)), kinds.get(other)
                if a is None or b is None or a == b:
                    continue
                grid = dict(kinds)
                grid[(row, column)], grid[other] = b, a
                if lines_through(grid, row, column) or lines_through(grid, *other):
                    return (row, column), other
    return None


def cell_looks(pixel, geometry, size, cells):
    """The mean colour of a small patch where each cell projects."""
    _, _, _, w, h = geometry
    looks = {}
    for cell, (_, x, y) in cells.items():
        px, py = x * w / size[0], y * h / size[1]
        looks[cell] = region_mean(pixel, max(px - 4, 0), max(py - 4, 0), min(px + 4, w),
                                  min(py + 4, h), step=1)
    return looks


def changed_cells(before, after):
    return sum(1 for cell in before
               if cell in after and sum(abs(a - b) for a, b in zip(before[cell], after[cell])) > 30)


def press_cell(env, geometry, size, cell):
    """A press and release of the left button where the cell projects."""
    _, left, top, w, h = geometry
    _, x, y = cell
    move_pointer(env, left + int(x * w / size[0]), top + int(y * h / size[1]))
    time.sleep(BOARD_CLICK_REST_S)
    xdotool(env, "mousedown", "1")
    time.sleep(BOARD_CLICK_REST_S)
    xdotool(env, "mouseup", "1")
    time.sleep(BOARD_CLICK_REST_S)


def wait_for_probe_screen(game, probe, name, frames=0):
    """Waits until the game's probe names the screen and it has been up for the frames. Pictures
    alone can mislead: another screen's busy picture, or the camera's flight between two screens,
    may seem to show a screen's buttons before it takes clicks."""
    wait_until("the %s screen in the probe" % name, lambda: (
        lambda shown: shown[0] == name and shown[1] >= frames)(read_probe_screen(probe)), game)


def start_mode(env, game, geometry, probe, mode_rects, hud, mode):
    """Clicks the mode's button on the mode screen and waits for its game: the probe shows the
    mode's play state with its first jewels on the board, each where the window shows it, and the
    in-game screen is up and past the frames in which "MENU" does nothing. Returns the probe's
    board and the picture of the in-game screen."""
    state, least = MODE_BOARDS[mode - 1]
    click(env, geometry, mode_rects["Mode%d" % mode])

    def playing():
        board = read_probe(probe)
        return board if board is not None and board[1] == state and len(board[3]) >= least \
            else None

    board = wait_until("mode %d's board in %s with %d jewels or more" % (mode, state, least),
                       playing, game)
    size, _, _, cells = board
    off = [cell for cell, (_, x, y) in cells.items()
           if not (0 <= x < size[0] and 0 <= y < size[1])]
    if off:
        raise Failure("mode %d has jewels outside the window (%dx%d): %s"
                      % (mode, size[0], size[1], sorted((cell, cells[cell][1:]) for cell in off)))
    wait_for_probe_screen(game, probe, "ingame", MENU_GUARD_FRAMES)
    return board, wait_for_screen(env, game, geometry, hud, NO_SCREEN)


def quit_question(ingame_rects):
    return (ingame_rects, ["POPUP_Yes", "POPUP_No"], "quit question", None)


def leave_game(env, game, geometry, probe, ingame_rects, mode_screen):
    """The running game left by "MENU" and "Yes" to its question, back to the mode screen with
    no game left running."""
    click(env, geometry, ingame_rects["MENU"])
    # The question's buttons may seem to stand out on the board: the held game tells it.
    wait_until("the game held by the quit question", lambda: read_probe_suspended(probe), game)
    wait_for_screen(env, game, geometry, quit_question(ingame_rects), NO_SCREEN)
    click(env, geometry, ingame_rects["POPUP_Yes"])
    wait_for_probe_screen(game, probe, "mode")
    wait_for_screen(env, game, geometry, mode_screen, NO_SCREEN)
    if read_probe(probe) is not None:
        raise Failure("the game still runs on the mode screen%s" % witness_report())


def score_look(pixel, geometry, ingame_rects):
    """The mean colour of the HUD's score field."""
    x0, y0, x1, y1 = ui_rect_in_window(geometry, ingame_rects["Score_number"])
    return region_mean(pixel, x0, y0, x1, y1, step=1)


def press_where_drawn(env, geometry, probe, size, cells, cell):
    """A press on the jewel of the cell where the picture has it; the game must select exactly
    that cell, as a player sees it."""
    press_cell(env, geometry, size, cells[cell])
    deadline = time.monotonic() + SCREEN_TIMEOUT_S
    selected = None
    while time.monotonic() < deadline:
        _, selected = read_probe_player(probe)
        if selected == cell:
            return
        time.sleep(POLL_S)
    raise Failure("a press on the jewel of cell %s, drawn at %.0f,%.0f of the %dx%d back buffer, "
                  "selected %s" % (cell, cells[cell][1], cells[cell][2], size[0], size[1],
                                   selected))


def play_the_first_mode(env, game, geometry, probe, mode_rects, ingame_rects, hud):
    """A game of the first mode played as a player does: the probe's jewels are where the picture
    shows them (a pause hides each of them there), a press on a jewel selects it, a swap that
    makes a line scores and the HUD shows the new score; then the board comes to rest."""
    started = time.monotonic()
    board, pixel = start_mode(env, game, geometry, probe, mode_rects, hud, 1)
    log("the board shows 64 jewels %.1f s after the click" % (time.monotonic() - started))
    size, _, score, cells = board
    wait_until("the board at rest", lambda: read_probe_player(probe)[0], game)
    cells = read_probe(probe)[3]

    playing = cell_looks(grab(env, geometry), geometry, size, cells)
    click(env, geometry, ingame_rects["PAUSE"])
    wait_until("the jewels hidden by the pause", lambda: changed_cells(
        playing, cell_looks(grab(env, geometry), geometry, size, cells)) >= 56, game)
    paused = cell_looks(grab(env, geometry), geometry, size, cells)
    log("pause hides the jewels where the probe places them")
    click(env, geometry, ingame_rects["PAUSE_OFF"])
    wait_until("the jewels back after the pause", lambda: changed_cells(
        paused, cell_looks(grab(env, geometry), geometry, size, cells)) >= 56, game)
    log("resume shows them again")
    score_by_a_swap(env, game, geometry, probe, ingame_rects, (size, score, cells))


def score_by_a_swap(env, game, geometry, probe, ingame_rects, board):
    """On the first mode's board at rest, given as (back-buffer size, score, cells) from the
    probe: a swap by pointer that makes a line scores, the HUD shows the new score, and the board
    comes to rest again. Returns the score then."""
    size, score, cells = board
    swap = find_line_swap(cells)
    if swap is None:
        raise Failure("the board offers no swap: %s" % sorted(cells.items()))
    score_before = score_look(grab(env, geometry), geometry, ingame_rects)
    log("swapping %s and %s by pointer" % swap)
    press_where_drawn(env, geometry, probe, size, cells, swap[0])
    press_cell(env, geometry, size, cells[swap[1]])
    scored = wait_until("points for the swap", lambda: (
        lambda b: b if b is not None and b[2] is not None and b[2] > score else None)(
            read_probe(probe)), game)
    wait_until("the new score on the HUD", lambda: (
        lambda p: p is not None and sum(abs(a - b) for a, b in zip(
            score_look(p, geometry, ingame_rects), score_before)) > 3)(grab(env, geometry)),
        game)
    log("the score is %d and the HUD shows a new one" % scored[2])
    rested = wait_until("the board at rest again", lambda: (
        lambda b: b if b is not None and b[1] == "m1_wait" and len(b[3]) == 64 and
        read_probe_player(probe)[0] else None)(read_probe(probe)), game)
    return rested[2]


def play_a_game(env, game, geometry, build, source, main_menu, probe):
    """From the main menu to the mode screen, one mode's description and back, then a game of the
    first mode played by pointer (see play_the_first_mode), quit back to the mode screen, then
    the main menu."""
    layouts = [find_layout(build, source, name) for name in
               ("ModeWindow.xml", "DescriptionWindow.xml", "IngameWindow.xml")]
    if None in layouts:
        raise Failure("the mode, description and in-game layouts are missing")
    mode_rects, description_rects, ingame_rects = (layout_rects(text) for text in layouts)
    menu_rects = main_menu[0]
    mode_screen = (mode_rects, MODE_BUTTONS, "mode screen", None)
    description_screen = (description_rects, DESCRIPTION_MARKS, "description screen", None)
    hud = (ingame_rects, HUD_BUTTONS, "in-game screen", None)
    watch_game(env, geometry, probe, [main_menu, mode_screen, description_screen, hud,
                                      quit_question(ingame_rects)])

    # The mode screen is told by its own buttons alone: its pictures make every place busy, so
    # another screen's buttons would seem to stand out on it too.
    click(env, geometry, menu_rects["StartNewGame"])
    wait_for_probe_screen(game, probe, "mode")
    wait_for_screen(env, game, geometry, mode_screen, NO_SCREEN)
    log("mode screen shown; the first mode's tutorial")
    click(env, geometry, mode_rects["Tutorial1"])
    pixel = wait_for_screen(env, game, geometry, description_screen, mode_screen)
    # The first step has no way back; the arrow back shows from the second step on.
    if stands_out(pixel, geometry, description_rects["back_arrow"]):
        raise Failure("the tutorial's first step shows the arrow back")
    click(env, geometry, description_rects["next_arrow"])
    wait_until("the tutorial's second step", lambda: (
        lambda p: p is not None and stands_out(p, geometry, description_rects["back_arrow"]))(
            grab(env, geometry)), game)
    log("the tutorial stepped on; Back")
    click(env, geometry, description_rects["Back"])
    wait_for_probe_screen(game, probe, "mode")
    wait_for_screen(env, game, geometry, mode_screen, NO_SCREEN)

    log("back on the mode screen; the first mode")
    play_the_first_mode(env, game, geometry, probe, mode_rects, ingame_rects, hud)
    leave_game(env, game, geometry, probe, ingame_rects, mode_screen)
    log("quit asked, Yes: the camera flew back to the mode screen")

    log("Back")
    click(env, geometry, mode_rects["Back"])
    wait_for_probe_screen(game, probe, "play")
    wait_for_screen(env, game, geometry, main_menu, NO_SCREEN)
    log("back on the main menu")


# --- Other desktops ----------------------------------------------------------------------------

# The desktops a player starts the game on with no size options, each with what is looked at
# there: (width, height, the modes played there, whether the first mode is played by pointer).
# 5:4 is the narrowest common desktop (only x 32 to 992 of the UI shows); 16:9 and 16:10 show the
# scene beside the UI, 1366 x 768 (a laptop's) with its odd width too. The 4:3 look is the runs at
# 1024 x 768 above. The 5:4 modes are split in two, so that the longest scenarios run side by side.
DESKTOPS = [(1280, 1024, [1, 2, 3], True), (1280, 1024, [4, 5, 6], False),
            (1920, 1080, [4], False), (1440, 900, [5], False), (1366, 768, [2], False)]
# The in-game frames that hold a mode's side board.
SIDE_BOARD_FRAMES = {4: "Grid3x3", 5: "Grid2x3"}
# Where the mode's badge stands: left of the board, below the score panel (UI units).
BADGE_AREA = (36.0, 400.0, 200.0, 280.0)


def look_at(env, game, geometry, rects, names, what):
    """A screen checked from its picture at any aspect: each named element lies wholly inside
    the window and stands out where its layout puts it. Returns the picture."""
    w, h = geometry[3], geometry[4]
    for name in names:
        x0, y0, x1, y1 = ui_rect_in_window(geometry, rects[name])
        if x0 < 0 or y0 < 0 or x1 > w or y1 > h:
            raise Failure("the %s's %s lies at %.0f..%.0f, %.0f..%.0f, outside the %dx%d window"
                          % (what, name, x0, x1, y0, y1, w, h))
    deadline = time.monotonic() + SCREEN_TIMEOUT_S
    while True:
        pixel = grab(env, geometry)
        hidden = [name for name in names if not stands_out(pixel, geometry, rects[name]) and
                  not smooth_over_texture(pixel, geometry, rects[name])]
        if not hidden:
            return pixel
        if time.monotonic() > deadline or not game.alive():
            save_picture(pixel, geometry, FAILURE_PICTURE)
            raise Failure("the %s at %dx%d does not show %s (picture: %s)"
                          % (what, w, h, ", ".join(hidden), FAILURE_PICTURE))
        time.sleep(POLL_S)


def count_in(pixel, geometry, rect, test, step=2):
    """The samples of a UI rectangle whose colour passes the test."""
    x0, y0, x1, y1 = ui_rect_in_window(geometry, rect)
    return sum(1 for y in range(int(y0), int(y1), step) for x in range(int(x0), int(x1), step)
               if test(pixel(x, y)))


def colourful(p):
    return max(p) - min(p) > 80


def gold(p):
    return p[0] > 170 and p[1] > 120 and p[0] - p[2] > 80


def look_at_game(env, game, geometry, ingame_rects, mode, description=True):
    """The in-game screen of a mode: its buttons and score panel, the mode's description panel
    below the board (shown until the first points), the mode's badge beside the board, and the
    side board inside its frame in the modes that have one (a side board may fill a moment after
    the start)."""
    names = HUD_BUTTONS + ["HudPanel"] + (["GameDescription_background"] if description else [])
    frame = SIDE_BOARD_FRAMES.get(mode)
    if frame is not None:
        names.append(frame)
    look_at(env, game, geometry, ingame_rects, names, "mode %d's in-game screen" % mode)
    s = ui_scale(geometry)
    total = len(range(0, int(BADGE_AREA[2] * s), 2)) * len(range(0, int(BADGE_AREA[3] * s), 2))
    inside = None
    if frame is not None:
        fx, fy, fw, fh = ingame_rects[frame]
        inside = (fx + 12, fy + 12, fw - 24, fh - 24)
    deadline = time.monotonic() + SCREEN_TIMEOUT_S
    while True:
        pixel = grab(env, geometry)
        badge = count_in(pixel, geometry, BADGE_AREA, gold)
        jewels = count_in(pixel, geometry, inside, colourful) if inside else None
        if badge >= total // 50 and (jewels is None or jewels >= 40):
            return
        if time.monotonic() > deadline or not game.alive():
            save_picture(pixel, geometry, FAILURE_PICTURE)
            raise Failure("mode %d: the badge left of the board shows %d gold samples of %d, the "
                          "side board's frame %s %s coloured samples (picture: %s)"
                          % (mode, badge, total, frame, jewels, FAILURE_PICTURE))
        time.sleep(POLL_S)


def select_a_jewel(env, game, geometry, probe):
    """A press where the picture has a jewel selects that jewel's cell."""
    wait_until("the board at rest", lambda: read_probe_player(probe)[0], game)
    size, _, _, cells = read_probe(probe)
    cell = sorted(cells)[0]
    press_where_drawn(env, geometry, probe, size, cells, cell)
    return cell


def play_at_a_desktop(build, source, scratch, data_home, desktop):
    """A start with no size options on a desktop of another size: the window takes the
    desktop's size, the main menu, the mode screen and each mode's in-game screen show whole,
    and a press on a jewel selects it (in the first mode, a swap scores)."""
    width, height, modes, player = desktop
    display = Display(width, height)
    try:
        env = player_environment(os.path.join(scratch, "desktop-%dx%d" % (width, height)), display)
        # The player's profile, with the language chosen; no settings.ini.
        env["XDG_DATA_HOME"] = data_home
        probe = os.path.join(scratch, "board-%dx%d.txt" % (width, height))
        env["ZANTHELO_GAME_PROBE"] = probe
        game = Game(build, env)
        try:
            geometry = wait_for_window(env, game)
            if geometry[3:] != (width, height):
                raise Failure("at a %dx%d desktop the window is %dx%d" % (width, height,
                                                                          *geometry[3:]))
            # The intro, skipped by Escape as soon as it plays.
            shown = wait_until("the intro or the main menu in the probe", lambda: (
                lambda screen: screen if screen in ("intro", "play") else None)(
                    read_probe_screen(probe)[0]), game)
            if shown == "intro":
                press_key(env, "Escape")
            wait_for_probe_screen(game, probe, "play")
            layouts = {name: layout_rects(find_layout(build, source, name)) for name in
                       ("PlayWindow.xml", "ModeWindow.xml", "IngameWindow.xml")}
            menu_rects = layouts["PlayWindow.xml"]
            mode_rects, ingame_rects = layouts["ModeWindow.xml"], layouts["IngameWindow.xml"]
            hud = (ingame_rects, HUD_BUTTONS, "in-game screen", None)
            mode_screen = (mode_rects, MODE_BUTTONS, "mode screen", None)
            look_at(env, game, geometry, menu_rects,
                    MAIN_MENU_BUTTONS + ["Camera_ON_OFF", "VQBanner"], "main menu")
            click(env, geometry, menu_rects["StartNewGame"])
            wait_for_probe_screen(game, probe, "mode")
            look_at(env, game, geometry, mode_rects, MODE_BUTTONS, "mode screen")
            log("%dx%d: the window takes the desktop; main menu and mode screen show whole"
                % (width, height))
            for mode in modes:
                started = time.monotonic()
                if mode == 1 and player:
                    play_the_first_mode(env, game, geometry, probe, mode_rects, ingame_rects, hud)
                    look_at_game(env, game, geometry, ingame_rects, mode, description=False)
                    what = "a swap by pointer scored"
                else:
                    start_mode(env, game, geometry, probe, mode_rects, hud, mode)
                    look_at_game(env, game, geometry, ingame_rects, mode)
                    what = "shown whole"
                    # The walking modes select by a press (the falling ones keep moving).
                    if mode in (4, 5):
                        what += ", a press selected the jewel of cell %s" % (
                            select_a_jewel(env, game, geometry, probe),)
                leave_game(env, game, geometry, probe, ingame_rects, mode_screen)
                log("%dx%d mode %d: %s; left after %.1f s" % (width, height, mode, what,
                                                              time.monotonic() - started))
        finally:
            code = game.stop()
        if code != 0:
            raise Failure("the %dx%d run ended with %d:\n%s" % (width, height, code,
                                                                game.stderr_tail()))
    finally:
        display.close()


def start_screens(build, source):
    """The language screen and the main menu as wait_for_screen takes them, and the language
    layout's rectangles."""
    language_layout = find_layout(build, source, "LanguageWindow.xml")
    menu_layout = find_layout(build, source, "PlayWindow.xml")
    if language_layout is None or menu_layout is None:
        raise Failure("the language and main-menu layouts are missing")
    language_rects = layout_rects(language_layout)
    menu_rects = layout_rects(menu_layout)
    language_names = [name for name in LANGUAGE_BUTTONS if name in language_rects]
    if CHOSEN_BUTTON not in language_rects:
        raise Failure("the language layout has no %s" % CHOSEN_BUTTON)
    language_screen = (language_rects, language_names, "language screen", LANGUAGE_PANEL)
    main_menu = (menu_rects, MAIN_MENU_BUTTONS, "main menu", None)
    return language_screen, main_menu


def choose_a_language(env, game, geometry, source, language_screen, main_menu):
    """A first start from its intro to the main menu: the intro skipped by Escape, an instant
    click on a language button, and that language stored in game.abc."""
    log("intro shown (%s); Escape skips the rest" % wait_for_intro(env, game, geometry))
    press_key(env, "Escape")
    wait_for_screen(env, game, geometry, language_screen, main_menu)
    log("language screen shown; an instant click on %s" % CHOSEN_BUTTON)
    click(env, geometry, language_screen[0][CHOSEN_BUTTON], instant=True)
    wait_for_screen(env, game, geometry, main_menu, language_screen)
    log("main menu shown")
    deadline = time.monotonic() + SCREEN_TIMEOUT_S
    language = None
    while time.monotonic() < deadline:
        # The save reaches the disk from a thread of its own: wait for the chosen one.
        language = read_profile_language(env["XDG_DATA_HOME"], source)
        if language == LANGUAGE_BUTTONS[CHOSEN_BUTTON]:
            break
        time.sleep(POLL_S)
    if language != LANGUAGE_BUTTONS[CHOSEN_BUTTON]:
        raise Failure("game.abc holds language %r, not %d" % (language, LANGUAGE_BUTTONS[CHOSEN_BUTTON]))
    log("game.abc holds language %d" % language)


def run_starts(build, source, scratch):
    """The first start with its settings, the second start with its menus and a game, and a
    driver too old."""
    language_screen, main_menu = start_screens(build, source)
    menu_rects = main_menu[0]
    display = Display(1024, 768)
    try:
        env = player_environment(scratch, display)
        env.pop("XAUTHORITY", None)

        log("first start: fresh profile, started from the repository's root")
        game = Game(build, env, cwd=source)
        try:
            geometry = wait_for_window(env, game)
            log("window %s at %d,%d size %dx%d" % geometry)
            icon = window_icon_size(env, geometry[0])
            if icon is None:
                raise Failure("the window has no icon")
            log("window icon %dx%d" % icon)
            choose_a_language(env, game, geometry, source, language_screen, main_menu)
            late = late_libraries_mapped(game.process.pid)
            if late:
                raise Failure("at the main menu the game maps %s" % ", ".join(late))
            log("at the main menu neither FFmpeg nor OpenCV is mapped")
            stored = visit_settings(env, game, geometry, build, source, main_menu,
                                    language_screen, menu_rects)
        finally:
            code = game.stop()
        if code != 0:
            raise Failure("the first run ended with %d:\n%s" % (code, game.stderr_tail()))
        log("second start: the stored language leads straight to the main menu")
        opened = install_link_opener(scratch, env)
        game = Game(build, env)
        try:
            geometry = wait_for_window(env, game)
            pixel = skip_to_the_main_menu(env, game, geometry, language_screen, main_menu)
            if read_settings(env["XDG_CONFIG_HOME"]) != stored:
                raise Failure("settings.ini changed: %s" % read_settings(env["XDG_CONFIG_HOME"]))
            if geometry[1:] != (0, 0, 1024, 768):
                raise Failure("the full-screen start has its window at %s" % (geometry[1:],))
            log("the game came back full screen as settings.ini says")
            shown, drawn = screen_shown(pixel, geometry, menu_rects, MAIN_MENU_BUTTONS)
            log("main menu shown with %s" % ", ".join(drawn))
            scene, missing = scene_shown(pixel, geometry, menu_rects)
            if not scene:
                save_picture(pixel, geometry, FAILURE_PICTURE)
                raise Failure("the 3D menu scene is not behind the main menu: no %s (picture: %s)"
                              % (", ".join(missing), FAILURE_PICTURE))
            log("the 3D scene shows the logo above the menu and the lit background beside it")
            help_screens(env, game, geometry, build, source, main_menu, opened)
        finally:
            code = game.stop()
        if code != 0:
            raise Failure("the second run ended with %d:\n%s" % (code, game.stderr_tail()))

        log("a driver without OpenGL 3.3: " + refuses_old_driver(build, env))
    finally:
        display.close()


def skip_to_the_main_menu(env, game, geometry, language_screen, main_menu):
    """A start of a player with a language: the intro, skipped by a click, leads straight to the
    main menu. Returns its picture."""
    log("intro shown (%s); a click skips it" % wait_for_intro(env, game, geometry))
    click(env, geometry, (0.0, 0.0, REFERENCE_WIDTH, REFERENCE_HEIGHT))
    return wait_for_screen(env, game, geometry, main_menu, language_screen, refuse_other=True)


# What the first start's graphics screen stores (see visit_settings): the game below is played
# full screen with multisampling, as after that start.
FULL_SCREEN_SETTINGS = {"RESOLUTION_WIDTH": 1024, "RESOLUTION_HEIGHT": 768, "FULLSCREEN_MODE": 1,
                        "MSAA_SAMPLES": 4, "MSAA_QUALITY": 1}


def run_a_game(build, source, scratch):
    """A game of the first mode from the main menu (play_a_game), full screen with multisampling,
    for a player who chose the language at a first start: a scenario of its own, beside the
    starts, as it is about as long."""
    data_home = player_with_a_language(build, source, scratch)
    language_screen, main_menu = start_screens(build, source)
    display = Display(1024, 768)
    try:
        env = player_environment(os.path.join(scratch, "game"), display)
        env.pop("XAUTHORITY", None)
        env["XDG_DATA_HOME"] = data_home
        settings_folder = os.path.join(env["XDG_CONFIG_HOME"], "Zanthelo")
        os.makedirs(settings_folder)
        with open(os.path.join(settings_folder, "settings.ini"), "w", encoding="utf-8") as f:
            f.writelines("%s=%d\n" % item for item in FULL_SCREEN_SETTINGS.items())
        probe = os.path.join(scratch, "board.txt")
        env["ZANTHELO_GAME_PROBE"] = probe
        game = Game(build, env)
        try:
            geometry = wait_for_window(env, game)
            skip_to_the_main_menu(env, game, geometry, language_screen, main_menu)
            if read_settings(env["XDG_CONFIG_HOME"]) != FULL_SCREEN_SETTINGS:
                raise Failure("settings.ini changed: %s"
                              % read_settings(env["XDG_CONFIG_HOME"]))
            play_a_game(env, game, geometry, build, source, main_menu, probe)
        finally:
            stop_watching()
            code = game.stop()
        if code != 0:
            raise Failure("the game's run ended with %d:\n%s" % (code, game.stderr_tail()))
    finally:
        display.close()


def player_with_a_language(build, source, scratch):
    """The data folder of a player who chose the language at a first start."""
    language_screen, main_menu = start_screens(build, source)
    display = Display(1024, 768)
    try:
        env = player_environment(os.path.join(scratch, "first-start"), display)
        env.pop("XAUTHORITY", None)
        log("first start: a language for the player")
        game = Game(build, env)
        try:
            geometry = wait_for_window(env, game)
            choose_a_language(env, game, geometry, source, language_screen, main_menu)
        finally:
            code = game.stop()
        if code != 0:
            raise Failure("the first run ended with %d:\n%s" % (code, game.stderr_tail()))
        return env["XDG_DATA_HOME"]
    finally:
        display.close()


def desktop_scenario(desktop):
    width, height, modes, _ = desktop
    return "%dx%d-modes-%s" % (width, height, "".join(str(mode) for mode in modes))


def run_desktop(desktop, build, source, scratch):
    play_at_a_desktop(build, source, scratch, player_with_a_language(build, source, scratch),
                      desktop)


# Each runs on displays of its own with a player of its own, so they can run side by side.
SCENARIOS = {"starts": run_starts, "game": run_a_game}
SCENARIOS.update((desktop_scenario(desktop), functools.partial(run_desktop, desktop))
                 for desktop in DESKTOPS)


def run(build, source, scratch, scenarios=()):
    for name in scenarios or SCENARIOS:
        log("--- %s" % name)
        SCENARIOS[name](build, source, os.path.join(scratch, name))


def main(run_test=None, usage=__doc__, scratch_prefix="zanthelo-e2e-"):
    """Runs run_test(build, source, scratch) (this file's run by default) with the command
    line's folders and a scratch folder removed after."""
    if run_test is None and sys.argv[1:] == ["--scenarios"]:
        print("\n".join(SCENARIOS))
        return 0
    scenarios = sys.argv[3:] if run_test is None else []
    if len(sys.argv) < 3 or (run_test is not None and len(sys.argv) != 3) or \
            any(name not in SCENARIOS for name in scenarios):
        print(usage)
        return 2
    build, source = (os.path.abspath(path) for path in sys.argv[1:3])
    for tool in ("Xvfb", "xdotool", "xwd", "xprop"):
        if shutil.which(tool) is None:
            print("missing tool: " + tool)
            return 1
    scratch = tempfile.mkdtemp(prefix=scratch_prefix)
    try:
        if run_test is None:
            run(build, source, scratch, scenarios)
        else:
            run_test(build, source, scratch)
    except Failure as failure:
        print("FAILED: %s" % failure, flush=True)
        return 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
