#!/usr/bin/env python3
"""The game started from a terminal with its output piped on, as "zanthelo 2>&1 | head -n 2" or
"| tee log" start it, as a real process on an X display of its own. Its controlling terminal and
standard input are a pseudo-terminal whose session it leads; its standard output and error are
one pipe, which the test reads as head does: two lines, and then the pipe is closed. Every later
write of the game meets a pipe without a reader. The player plays on as in the hang-up test
(hangup_end_to_end.py): the first mode, a score by a swap. Then the terminal closes, as it does
to a "| tee" whose reader went with the terminal: the game must end as its hang-up says, in
order, with status 0 and the game under way kept in game.abc; a closed pipe never ends it. The
lines read name the game's sources from its source root at most: no path of the build machine.

usage: pipe_end_to_end.py BUILD_DIR SOURCE_DIR
Exit status 0 on success, 1 on failure."""

import os
import re
import select
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hangup_end_to_end as hangup  # noqa: E402
import menu_end_to_end as e2e  # noqa: E402

# What "head -n 2" reads before it ends.
HEAD_LINES = 2
LOG_SOURCE = re.compile(r"^(?:LOG|ERROR) AT: \[([^\]]*)\]")


class PipedGame(hangup.TerminalGame):
    """The game with a pseudo-terminal as its controlling terminal and standard input, and its
    standard output and error piped to a reader that stops after HEAD_LINES lines."""

    def __init__(self, build, env):
        self.lines = []
        self.terminal, device = os.openpty()
        reader, writer = os.pipe()
        try:
            self.process = subprocess.Popen(
                [os.path.join(build, "zanthelo")], cwd=build, env=env, stdin=device,
                stdout=writer, stderr=writer, start_new_session=True,
                preexec_fn=hangup.take_terminal)
        finally:
            os.close(device)
            os.close(writer)
        self.pipe = reader
        self.closing = threading.Event()
        # The terminal's close_terminal ends it, as a reader goes with its terminal.
        self.reader = threading.Thread(target=self.read_head, daemon=True)
        self.reader.start()

    def read_head(self):
        """Reads lines until it has HEAD_LINES of them, the game closes its end, or the terminal
        closes (a reader goes with its terminal, as tee does); then closes the pipe."""
        text = b""
        while text.count(b"\n") < HEAD_LINES and not self.closing.is_set():
            if not select.select([self.pipe], [], [], e2e.POLL_S)[0]:
                continue
            chunk = os.read(self.pipe, 65536)
            if not chunk:
                break
            text += chunk
        os.close(self.pipe)
        self.lines = [line.decode(errors="replace") for line in text.split(b"\n")[:HEAD_LINES]]
        e2e.log("the pipe's reader ended after %d lines" % len(self.lines))

    def stderr_tail(self):
        return "\n".join(self.lines)


def run(build, source, scratch):
    game = hangup.run(build, source, scratch, PipedGame)
    for line in game.lines:
        match = LOG_SOURCE.match(line)
        if match and (match.group(1).startswith("/") or source in line):
            raise e2e.Failure("a log line names a path of the build machine: " + line)


if __name__ == "__main__":
    sys.exit(e2e.main(run, __doc__, "zanthelo-pipe-e2e-"))
