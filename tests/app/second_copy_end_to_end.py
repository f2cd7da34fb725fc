#!/usr/bin/env python3
"""Two copies of the game on one profile, as real processes on an X display of their own. A player
whose game.abc holds pending uploads and the Japanese language (tests/core/profile_writer) starts
the game; once its window is up, a second copy starts with the same folders, but for a cache folder
of its own that is empty, where the GL driver keeps its shader cache as it does outside the tests.
The second copy must say in Japanese that the game is already running (the box goes to stderr
without dialogs), end by itself with status 0, open no window and write nothing: every folder stays
as it was (the data and config folders byte for byte, the cache folder empty: the driver's shader
cache is made by the first GL context, which must come after the check). The first copy runs on.
Then the first copy is killed (SIGKILL) and a temporary file cut short is left beside game.abc
under its process id, as a kill in the middle of a save leaves it; game.abc itself goes, its whole
copy left as a save's temporary file under the id of a process that still runs (an id taken again
since): the next start is not refused, takes the whole copy as game.abc (the player's language
kept) and removes the killed copy's file. Whether a save still runs is told by the profile's lock,
which the next start takes, not by the process ids.

usage: second_copy_end_to_end.py BUILD_DIR SOURCE_DIR
Exit status 0 on success, 1 on failure."""

import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import menu_end_to_end as e2e  # noqa: E402

# The second copy decides before it opens anything; far more than it needs even under load.
SECOND_COPY_TIMEOUT_S = 60.0
MESSAGE_KEY = "StartAlreadyRunning"


def message(source, language_file):
    """The already-running text of a language source."""
    with open(os.path.join(source, "content", "language-src", language_file), encoding="utf-8") as f:
        for line in f:
            key, _, text = line.partition("=")
            if key.strip() == MESSAGE_KEY:
                return text.strip()
    raise e2e.Failure("%s has no %s" % (language_file, MESSAGE_KEY))


def folder_contents(*folders):
    """Every file below the folders with its bytes, and every folder below them (None)."""
    contents = {}
    for folder in folders:
        for root, folders_below, files in os.walk(folder):
            for name in folders_below:
                contents[os.path.join(root, name)] = None
            for name in files:
                path = os.path.join(root, name)
                with open(path, "rb") as f:
                    contents[path] = f.read()
    return contents


def windows(env):
    code, out = e2e.xdotool(env, "search", "--onlyvisible", "--name", "^Zanthelo$")
    return out.split() if code == 0 else []


def second_copy_environment(env, scratch):
    """The player's environment with an empty cache folder of its own, which the driver's shader
    cache goes to."""
    second = dict(env, XDG_CACHE_HOME=os.path.join(scratch, "second-copy-cache"))
    os.makedirs(second["XDG_CACHE_HOME"])
    for name in ("MESA_SHADER_CACHE_DIR", "MESA_SHADER_CACHE_DISABLE", "MESA_GLSL_CACHE_DIR",
                 "MESA_GLSL_CACHE_DISABLE"):
        second.pop(name, None)
    return second


def start_second_copy(build, env):
    """Runs a copy to its end; (exit status, stderr)."""
    try:
        done = subprocess.run([os.path.join(build, "zanthelo")], cwd=build, env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              timeout=SECOND_COPY_TIMEOUT_S)
    except subprocess.TimeoutExpired:
        raise e2e.Failure("the second copy was still running after %.0f s: it started as if it "
                          "were alone" % SECOND_COPY_TIMEOUT_S)
    return done.returncode, done.stderr.decode("utf-8", errors="replace")


def run(build, source, scratch):
    expected = message(source, "jp.txt")
    display = e2e.Display(1024, 768)
    try:
        env = e2e.written_player(build, scratch, display)
        profile_folder = os.path.join(env["XDG_DATA_HOME"], "Zanthelo")

        e2e.log("first copy: a player with pending uploads and Japanese")
        first = e2e.Game(build, env)
        try:
            e2e.wait_for_window(env, first)
            second = second_copy_environment(env, scratch)
            folders = [second[name] for name in ("HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME",
                                                  "XDG_CACHE_HOME")]
            before = folder_contents(*folders)
            e2e.log("second copy, started while the first one runs")
            code, errors = start_second_copy(build, second)
            if code != 0:
                raise e2e.Failure("the second copy ended with %d:\n%s" % (code, errors[-2000:]))
            if "[Zanthelo] " + expected not in errors:
                raise e2e.Failure("the second copy did not say %r:\n%s" % (expected, errors[-2000:]))
            if "Shell version" in errors or len(windows(env)) != 1:
                raise e2e.Failure("the second copy went on to open a window:\n" + errors[-2000:])
            after = folder_contents(*folders)
            if after != before:
                changed = sorted(set(before) ^ set(after) |
                                 {path for path in before if after.get(path) != before[path]})
                raise e2e.Failure("the second copy changed %s" % ", ".join(changed))
            if not first.alive():
                raise e2e.Failure("the first copy ended:\n" + first.stderr_tail())
            e2e.log("it said %r, ended with 0 and wrote nothing; the first copy runs on" % expected)
        finally:
            if first.alive():
                first.process.send_signal(signal.SIGKILL)
            first.process.wait()

        dead = os.path.join(profile_folder, "game.abc.%d.tmp" % first.process.pid)
        whole = os.path.join(profile_folder, "game.abc.%d.tmp" % os.getpid())
        with open(dead, "wb") as f:
            f.write(b"\0" * 4096)
        language = e2e.read_profile_language(env["XDG_DATA_HOME"], source)
        os.rename(os.path.join(profile_folder, "game.abc"), whole)
        e2e.log("the first copy killed; a start after it")
        again = e2e.Game(build, env)
        try:
            e2e.wait_for_window(env, again)
            for path in (dead, whole):
                if os.path.exists(path):
                    raise e2e.Failure("%s is still there" % path)
            e2e.log("it removed the killed copy's temporary file and took the whole one")
        finally:
            code = again.stop()
        if code != 0:
            raise e2e.Failure("the start after the kill ended with %d:\n%s"
                              % (code, again.stderr_tail()))
        kept = e2e.read_profile_language(env["XDG_DATA_HOME"], source)
        if kept != language:
            raise e2e.Failure("game.abc holds the language %s, not the player's %s"
                              % (kept, language))
    finally:
        display.close()


if __name__ == "__main__":
    sys.exit(e2e.main(run, __doc__, "zanthelo-second-copy-e2e-"))
