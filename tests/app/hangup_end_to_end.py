#!/usr/bin/env python3
"""The terminal a game was started from closes in the middle of a game, as a real process on an X
display of its own. The game runs in a pseudo-terminal of its own, whose session it leads, as a
terminal window runs what it was opened with: its standard input, output and error are the
terminal, which the test reads as a terminal window does. A player whose game.abc holds no score
for the first mode (tests/core/profile_writer) skips the intro, starts the first mode and scores by
a swap made by pointer. Then the terminal's side of the pseudo-terminal closes: the kernel hangs
the terminal up and sends the game SIGHUP. The game must end in order, as a closed window ends it:
exit status 0, the game under way kept in game.abc (the score as the mode's best, the play time
grown).

usage: hangup_end_to_end.py BUILD_DIR SOURCE_DIR
Exit status 0 on success, 1 on failure."""

import fcntl
import os
import select
import subprocess
import sys
import termios
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import menu_end_to_end as e2e  # noqa: E402

# Far more than an orderly end takes, even under load.
END_TIMEOUT_S = 60.0


def take_terminal():
    """In the child, a session leader by then: its standard input becomes its controlling
    terminal."""
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


class TerminalGame(e2e.Game):
    """The game with a pseudo-terminal as its controlling terminal and standard streams, read
    until close_terminal hangs it up."""

    def __init__(self, build, env):
        self.output = bytearray()
        self.terminal, device = os.openpty()
        try:
            self.process = subprocess.Popen(
                [os.path.join(build, "zanthelo")], cwd=build, env=env, stdin=device,
                stdout=device, stderr=device, start_new_session=True, preexec_fn=take_terminal)
        finally:
            os.close(device)
        self.closing = threading.Event()
        # A terminal nobody reads fills up, and the game's next line would wait for it.
        self.reader = threading.Thread(target=self.read_terminal, daemon=True)
        self.reader.start()

    def read_terminal(self):
        while not self.closing.is_set():
            if not select.select([self.terminal], [], [], e2e.POLL_S)[0]:
                continue
            try:
                chunk = os.read(self.terminal, 65536)
            except OSError:
                return
            if not chunk:
                return
            self.output += chunk

    def close_terminal(self):
        if self.terminal is not None:
            self.closing.set()
            self.reader.join()
            os.close(self.terminal)
            self.terminal = None

    def stderr_tail(self):
        lines = self.output.decode(errors="replace").splitlines()
        return "\n".join(line for line in lines if not line.startswith("LOG AT"))[-3000:]


def run(build, source, scratch, start_game=TerminalGame):
    """Plays until the terminal closes; start_game(build, env) starts the game in its terminal.
    Returns the game, ended."""
    display = e2e.Display(1024, 768)
    try:
        env = e2e.written_player(build, scratch, display)
        before = e2e.read_profile(env["XDG_DATA_HOME"], source)
        if before["records"][0]["score"] != 0:
            raise e2e.Failure("the player's profile already holds a score for the first mode")
        probe = os.path.join(scratch, "probe.txt")
        env["ZANTHELO_GAME_PROBE"] = probe
        rects = {name: e2e.layout_rects(e2e.find_layout(build, source, name)) for name in
                 ("PlayWindow.xml", "ModeWindow.xml", "IngameWindow.xml")}
        menu, modes, ingame = (rects[name] for name in
                               ("PlayWindow.xml", "ModeWindow.xml", "IngameWindow.xml"))
        hud = (ingame, e2e.HUD_BUTTONS, "in-game screen", None)

        e2e.log("the game started in a terminal of its own")
        game = start_game(build, env)
        try:
            geometry = e2e.wait_for_window(env, game)
            shown = e2e.wait_until("the intro or the main menu in the probe", lambda: (
                lambda screen: screen if screen in ("intro", "play") else None)(
                    e2e.read_probe_screen(probe)[0]), game)
            if shown == "intro":
                e2e.press_key(env, "Escape")
            e2e.wait_for_probe_screen(game, probe, "play")
            e2e.click(env, geometry, menu["StartNewGame"])
            e2e.wait_for_probe_screen(game, probe, "mode")
            (size, _, score, _), _ = e2e.start_mode(env, game, geometry, probe, modes, hud, 1)
            e2e.wait_until("the board at rest", lambda: e2e.read_probe_player(probe)[0], game)
            cells = e2e.read_probe(probe)[3]
            score = e2e.score_by_a_swap(env, game, geometry, probe, ingame, (size, score, cells))
            e2e.log("the terminal closes with a game of %d points under way" % score)
            game.close_terminal()
            try:
                code = game.process.wait(END_TIMEOUT_S)
            except subprocess.TimeoutExpired:
                raise e2e.Failure("the game did not end within %.0f s of its terminal's hang-up"
                                  % END_TIMEOUT_S)
        finally:
            game.close_terminal()
            if game.alive():
                game.process.kill()
            game.process.wait()
        if code != 0:
            raise e2e.Failure("after its terminal closed the game ended with %s:\n%s" % (
                "signal %d" % -code if code < 0 else "status %d" % code, game.stderr_tail()))
        after = e2e.read_profile(env["XDG_DATA_HOME"], source)
        best = after["records"][0]["score"]
        if best != score:
            raise e2e.Failure("game.abc holds %d as the first mode's best, not the %d of the game "
                              "under way" % (best, score))
        played = (before["achievements"]["total_seconds"], after["achievements"]["total_seconds"])
        if played[1] <= played[0]:
            raise e2e.Failure("the play time stayed at %.1f s" % played[0])
        e2e.log("it ended with 0; game.abc keeps %d as the best and %.1f s more of play time" %
                (best, played[1] - played[0]))
        return game
    finally:
        display.close()


if __name__ == "__main__":
    sys.exit(e2e.main(run, __doc__, "zanthelo-hangup-e2e-"))
