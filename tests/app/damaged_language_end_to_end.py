#!/usr/bin/env python3
"""A first start with a language table damaged in the pack, as a player meets it on an X display of
its own. The game runs from a folder of its own beside a copy of the pack in which eight bytes of
one member are flipped, so that the member no longer matches the archive's checksum. With the
German table damaged, a click on German still leads to the main menu: the choice is stored in
game.abc, the English texts stand in, and a line names the table. With the English table damaged,
which every language falls back to, a click on English ends the game with status 1 and the
"Game Error!" box naming en.lan.

usage: damaged_language_end_to_end.py BUILD_DIR SOURCE_DIR
Exit status 0 on success, 1 on failure."""

import os
import shutil
import struct
import sys
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import menu_end_to_end as e2e  # noqa: E402

LANGUAGE_FOLDER = "res-common/language/"
# Ends as soon as the click is taken; far more than it needs even under load.
END_TIMEOUT_S = 60.0


def damaged_game(build, folder, member):
    """The game binary copied into folder beside a pack whose member has eight bytes flipped in
    the middle of its data."""
    os.makedirs(folder)
    shutil.copy(os.path.join(build, "zanthelo"), folder)
    with open(os.path.join(build, "resources.vfs"), "rb") as f:
        pack = bytearray(f.read())
    with zipfile.ZipFile(os.path.join(build, "resources.vfs")) as archive:
        info = archive.getinfo(member)
    name_length, extra_length = struct.unpack_from("<HH", pack, info.header_offset + 26)
    data = info.header_offset + 30 + name_length + extra_length
    middle = data + info.compress_size // 2
    for i in range(middle, middle + 8):
        pack[i] ^= 0xFF
    with open(os.path.join(folder, "resources.vfs"), "wb") as f:
        f.write(pack)
    return folder


def all_errors(game):
    """Everything the game wrote to stderr, its log lines included."""
    game.errors.seek(0)
    return game.errors.read().decode(errors="replace")


def damaged_choice_goes_on_in_english(build, source, scratch, display, screens):
    table = LANGUAGE_FOLDER + "ge.lan"
    folder = damaged_game(build, os.path.join(scratch, "german"), table)
    env = e2e.player_environment(folder, display)
    env.pop("XAUTHORITY", None)
    e2e.log("first start with %s damaged" % table)
    game = e2e.Game(folder, env)
    try:
        geometry = e2e.wait_for_window(env, game)
        # Leads to the main menu and stores German in game.abc, or fails.
        e2e.choose_a_language(env, game, geometry, source, *screens)
    finally:
        code = game.stop()
    errors = all_errors(game)
    if code != 0:
        raise e2e.Failure("the start ended with %d:\n%s" % (code, game.stderr_tail()))
    line = "Language table %s cannot be used (it is damaged in its archive); the English texts " \
           "stand in for it" % table
    if line not in errors:
        raise e2e.Failure("no line says %r:\n%s" % (line, errors[-3000:]))
    e2e.log("German was taken with the English texts, and the damaged table named")


def damaged_english_is_told(build, source, scratch, display, screens):
    table = LANGUAGE_FOLDER + "en.lan"
    folder = damaged_game(build, os.path.join(scratch, "english"), table)
    env = e2e.player_environment(folder, display)
    env.pop("XAUTHORITY", None)
    language_screen, main_menu = screens
    e2e.log("first start with %s damaged" % table)
    game = e2e.Game(folder, env)
    try:
        geometry = e2e.wait_for_window(env, game)
        e2e.log("intro shown (%s); Escape skips the rest" % e2e.wait_for_intro(env, game, geometry))
        e2e.press_key(env, "Escape")
        e2e.wait_for_screen(env, game, geometry, language_screen, main_menu)
        e2e.log("language screen shown; a click on English")
        e2e.click(env, geometry, language_screen[0]["ENGUnPressed"], instant=True)
        deadline = time.monotonic() + END_TIMEOUT_S
        while game.alive() and time.monotonic() < deadline:
            time.sleep(e2e.POLL_S)
        if game.alive():
            raise e2e.Failure("the game went on after English was chosen without its table")
    finally:
        code = game.stop()
    errors = all_errors(game)
    told = "%s: it is damaged in its archive" % table
    if code != 1 or "Game Error!" not in errors or told not in errors:
        raise e2e.Failure("ended with %d, without the box that says %r:\n%s"
                          % (code, told, errors[-3000:]))
    e2e.log("the game ended with status 1 and the box naming en.lan")


def run(build, source, scratch):
    screens = e2e.start_screens(build, source)
    display = e2e.Display(1024, 768)
    try:
        damaged_choice_goes_on_in_english(build, source, scratch, display, screens)
        damaged_english_is_told(build, source, scratch, display, screens)
    finally:
        display.close()


if __name__ == "__main__":
    sys.exit(e2e.main(run, __doc__, "zanthelo-damaged-language-"))
