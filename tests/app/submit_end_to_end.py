#!/usr/bin/env python3
"""The score upload and the banner as a player meets them, on an X display of its own: a player
whose profile holds two high scores waiting for upload starts the game, which points at a score
and banner server on 127.0.0.1 (settings.ini). The main menu shows the server's banner and the
blinking "Upload"; a real click opens the submission screen, the player types a new name and
clicks "Submit"; the server must receive both records, byte for byte as the upload format says;
the screen then offers "OK", game.abc no longer holds pending uploads, and back on the main menu
"Upload" has gone. The banner picture is kept in the cache folder.

usage: submit_end_to_end.py BUILD_DIR SOURCE_DIR
Exit status 0 on success, 1 on failure."""

import base64
import importlib.util
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import menu_end_to_end as e2e  # noqa: E402

UPLOAD_KEY = "e2e-upload-key"
BANNER_COLOUR = (30, 200, 240)
BANNER_SIZE = (256, 64)
TYPED_NAME = "Ann"
# What tests/core/profile_writer stores: pending uploads of modes 1 and 5.
PENDING = {1: 4321, 5: 987654}
EMAIL = b"zoe@example.org"
GAME_MS, ACTIVE_MS, BUILT_AT, LANGUAGE = 95500, 80250, 1700000123, 8
# The banner queries of that profile's language (Japanese).
BANNER_QUERY = "?game=zanthelo&platform=linux&lang=ja-JP"


def png(width, height, rgb):
    """A PNG of one colour."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))
    rows = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


class Server:
    def __init__(self, source, folder, script):
        self.folder = folder
        self.script = os.path.join(folder, "script.json")
        self.log = os.path.join(folder, "requests.log")
        with open(self.script, "w") as f:
            json.dump(script, f)
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(source, "tests", "support", "loopback_server.py"),
             "--script", self.script, "--log", self.log], stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if not line.startswith("PORT "):
            raise e2e.Failure("the loopback server did not start")
        self.url = "http://127.0.0.1:%d" % int(line.split()[1])

    def requests(self):
        found = []
        with open(self.log) as f:
            for line in f:
                method, path, headers, body = (line.rstrip("\n").split("\t") + ["", ""])[:4]
                found.append((method, path, bytes.fromhex(headers).decode(), bytes.fromhex(body)))
        return found

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


def xor(data, key):
    return bytes(b ^ key[i % len(key)] for i, b in enumerate(data))


def check_upload(body, mode):
    """The request body of one pending mode, against the upload format."""
    scrambled = base64.b64decode(body, validate=True)
    plain = xor(scrambled, UPLOAD_KEY.encode())
    plain = xor(plain, str(len(plain)).encode())
    want_record = struct.pack("<iiiiiiiiiQ", 0x53435200, 1000, mode, PENDING[mode], GAME_MS,
                              ACTIVE_MS, BUILT_AT, LANGUAGE, 426, 0)
    name = TYPED_NAME.encode()
    want = (want_record + struct.pack("<i", len(EMAIL)) + EMAIL + struct.pack("<i", len(name)) +
            name)
    if plain != want:
        raise e2e.Failure("upload of mode %d: got %s, want %s" % (mode, plain.hex(), want.hex()))


def region_colour(pixel, geometry, rect):
    w, h = geometry[3], geometry[4]
    sx, sy = w / e2e.REFERENCE_WIDTH, h / e2e.REFERENCE_HEIGHT
    x, y, rw, rh = rect
    return e2e.region_mean(pixel, (x + 8) * sx, (y + 8) * sy, (x + rw - 8) * sx, (y + rh - 8) * sy)


def wait_until(what, test, game, env, geometry, timeout=e2e.SCREEN_TIMEOUT_S):
    deadline = time.monotonic() + timeout
    pixel = None
    while time.monotonic() < deadline:
        if not game.alive():
            raise e2e.Failure("the game ended while waiting for %s:\n%s" % (what, game.stderr_tail()))
        pixel = e2e.grab(env, geometry)
        if pixel is not None and test(pixel):
            return pixel
        time.sleep(e2e.POLL_S)
    if pixel is not None:
        e2e.save_picture(pixel, geometry, e2e.FAILURE_PICTURE)
    raise e2e.Failure("%s did not happen within %.0f s (last picture: %s)"
                      % (what, timeout, e2e.FAILURE_PICTURE))


def read_profile(env, source):
    spec = importlib.util.spec_from_file_location(
        "decode_profile", os.path.join(source, "tests", "core", "decode_profile.py"))
    decoder = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(decoder)
    with open(os.path.join(source, "core", "include", "core", "profile_format.h")) as f:
        salt = re.search(r'kProfileSealSalt\s*=\s*"((?:[^"\\]|\\.)*)"', f.read()).group(1)
    with open(os.path.join(env["XDG_DATA_HOME"], "Zanthelo", "game.abc"), "rb") as f:
        return decoder.decode(decoder.unseal(f.read(), salt.encode()))


def prepare_player(build, source, scratch, display, routes):
    """A player with the profile_writer's pending uploads (machine id 0, so they load here),
    and settings.ini pointing at a loopback server with the routes. Returns (env, server)."""
    env = e2e.player_environment(scratch, display)
    env.pop("XAUTHORITY", None)
    env["no_proxy"] = "127.0.0.1,localhost"
    writer_out = os.path.join(scratch, "writer")
    subprocess.run([os.path.join(build, "tests", "core", "profile_writer"), writer_out, "0"],
                   check=True, stdout=subprocess.DEVNULL)
    os.makedirs(os.path.join(env["XDG_DATA_HOME"], "Zanthelo"))
    shutil.copy(os.path.join(writer_out, "Zanthelo", "game.abc"),
                os.path.join(env["XDG_DATA_HOME"], "Zanthelo", "game.abc"))
    server = Server(source, scratch, {"routes": routes})
    os.makedirs(os.path.join(env["XDG_CONFIG_HOME"], "Zanthelo"))
    with open(os.path.join(env["XDG_CONFIG_HOME"], "Zanthelo", "settings.ini"), "w") as f:
        f.write("[online]\nscore_server=%s\nbanner_server=%s\nupload_key=%s\n"
                % (server.url, server.url, UPLOAD_KEY))
    return env, server


def run(build, source, scratch):
    menu = e2e.layout_rects(e2e.find_layout(build, source, "PlayWindow.xml"))
    submit = e2e.layout_rects(e2e.find_layout(build, source, "SubmitWindow.xml"))
    menu_buttons = e2e.MAIN_MENU_BUTTONS + ["Upload"]

    display = e2e.Display(1024, 768)
    server = None
    try:
        picture = png(BANNER_SIZE[0], BANNER_SIZE[1], BANNER_COLOUR)
        env, server = prepare_player(build, source, scratch, display, {
            "/scores/submit": {"type": "text/xml", "body": '<response result="1" info="OK"/>'},
            "/banner/link" + BANNER_QUERY: {"body": "https://example.org/e2e"},
            "/banner/image" + BANNER_QUERY + "&name=1": {"body": "e2e-banner-1"},
            "/banner/image" + BANNER_QUERY: {"type": "image/png", "body_hex": picture.hex()},
        })

        game = e2e.Game(build, env)
        try:
            geometry = e2e.wait_for_window(env, game)
            e2e.log("window %s at %d,%d size %dx%d" % geometry)
            main_menu = (menu, menu_buttons, "main menu with Upload", None)
            nothing = ({}, [], "nothing", None)
            e2e.wait_for_screen(env, game, geometry, main_menu, nothing)
            e2e.log("main menu shown with Upload")

            def banner_shown(pixel):
                colour = region_colour(pixel, geometry, menu["VQBanner"])
                return all(abs(c - w) < 40 for c, w in zip(colour, BANNER_COLOUR))
            wait_until("the server's banner on the main menu", banner_shown, game, env, geometry)
            e2e.log("the server's banner shows on the main menu")

            e2e.click(env, geometry, menu["Upload"], instant=True)
            submission = (submit, ["Submit", "Cancel"], "submission screen", None)
            e2e.wait_for_screen(env, game, geometry, submission, nothing)
            e2e.log("submission screen shown; typing a name")
            e2e.click(env, geometry, submit["Name"], instant=True)
            e2e.xdotool(env, "key", "--delay", "60", *(["End"] + ["BackSpace"] * 12))
            e2e.xdotool(env, "type", "--delay", "80", TYPED_NAME)
            time.sleep(0.5)
            e2e.click(env, geometry, submit["Submit"], instant=True)

            deadline = time.monotonic() + e2e.SCREEN_TIMEOUT_S
            uploads = []
            while time.monotonic() < deadline:
                uploads = [r for r in server.requests() if r[1] == "/scores/submit"]
                if len(uploads) >= 2:
                    break
                time.sleep(e2e.POLL_S)
            if len(uploads) != 2:
                raise e2e.Failure("the server got %d uploads, not 2" % len(uploads))
            for (method, _, headers, body), mode in zip(uploads, sorted(PENDING)):
                if method != "POST" or "Content-Type: text/plain; charset=us-ascii" not in headers:
                    raise e2e.Failure("upload %d came as %s with headers %r" % (mode, method, headers))
                check_upload(body, mode)
            e2e.log("the server got modes 1 and 5, byte for byte")

            def answered(pixel):
                return (e2e.stands_out(pixel, geometry, submit["OK"]) and
                        not e2e.stands_out(pixel, geometry, submit["Cancel"]))
            wait_until("the OK button after the server's answer", answered, game, env, geometry)
            # The save reaches the disk from a thread of its own, a moment after the screen.
            deadline = time.monotonic() + e2e.SCREEN_TIMEOUT_S
            while True:
                profile = read_profile(env, source)
                pending = [mode for mode, record in enumerate(profile["records"])
                           if record["body"]]
                saved = not pending and profile["submit_name"] == TYPED_NAME.encode()
                if saved or time.monotonic() > deadline:
                    break
                time.sleep(e2e.POLL_S)
            if not saved:
                raise e2e.Failure("game.abc after the upload: pending %s, name %r"
                                  % (pending, profile["submit_name"]))
            e2e.log("OK shows; game.abc holds no pending upload and the typed name")

            e2e.click(env, geometry, submit["OK"], instant=True)
            plain_menu = (menu, e2e.MAIN_MENU_BUTTONS, "main menu", None)
            pixel = e2e.wait_for_screen(env, game, geometry, plain_menu, submission)
            wait_until("the main menu without Upload",
                       lambda p: not e2e.stands_out(p, geometry, menu["Upload"]), game, env,
                       geometry)
            e2e.log("back on the main menu; Upload has gone")
        finally:
            code = game.stop()
        if code != 0:
            raise e2e.Failure("the game ended with %d:\n%s" % (code, game.stderr_tail()))

        cache = os.path.join(env["XDG_CACHE_HOME"], "Zanthelo")
        cached = os.listdir(cache) if os.path.isdir(cache) else []
        # Beside the banner only the driver's program binaries, kept when its shader cache is on.
        banners = [name for name in cached if name != "programs"]
        if len(banners) != 1 or not banners[0].startswith("banner-"):
            raise e2e.Failure("the cache folder holds %s" % cached)
        with open(os.path.join(cache, banners[0]), "rb") as f:
            if f.read() != picture:
                raise e2e.Failure("the cached banner is not the server's picture")
        e2e.log("the banner picture is cached as %s" % banners[0])
    finally:
        if server is not None:
            server.stop()
        display.close()


if __name__ == "__main__":
    sys.exit(e2e.main(run, __doc__, "zanthelo-submit-e2e-"))
