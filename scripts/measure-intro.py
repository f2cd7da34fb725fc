#!/usr/bin/env python3
"""Measures the real game while the intro video plays, on an X display of its own (Xvfb, software
GL).

Frame time (the default): a fresh player starts the game, which plays the intro from its first
frame-loop frame; the game ends after FRAMES frames, all inside the six-second intro, and reports
when it presented the first and the last and how many it presented. The game presents a frame only
when the picture changes, so a game that keeps up presents at the video's rate (25 pictures a
second: 40 ms). Medians over several runs, on all cores and limited to two (taskset -c 0,1,
LP_NUM_THREADS=2; MEASURE_CORES picks other cores).

Escape ("escape"): the game on two cores beside two busy loops (one on each of those cores), a
while into the intro, gets Escape; the figure is the time from xdotool's sending of the key's
release until the first frame the game presents of the next screen (the first frame presented once
its probe names a screen other than the intro: at most a frame late). Each run lands the key at
another point of the picture being decoded; a run in which the video ended before the key is
taken again. Both videos: the real intro, and one whose pictures are large for their data (see
make_large_video_patch), put in a patch0.zip in the game's working folder, where it takes the
intro's place.

usage: measure-intro.py BUILD_DIR [RUNS] [FRAMES]
       measure-intro.py escape BUILD_DIR [RUNS]"""

import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SOURCE, "tests", "app"))
import menu_end_to_end as e2e  # noqa: E402

INTRO_SECONDS = 6.0
# The video of pictures large for their data: the largest 16:9 picture the game plays.
LARGE_SIZE = "4096x2304"
CODED_SIZE = "320x180"
LARGE_RATE = 5
# Where the game finds its intro, as the pack names it.
INTRO_MEMBER = "res-pc/videos/intro.ogv"
# The key comes once the intro's screen has run this many frames, and up to ESCAPE_SPREAD_S
# later, so that it lands at another point of a picture's decoding each run.
INTRO_FRAMES = 10
ESCAPE_SPREAD_S = 0.3
# Runs tried for each one that counts.
ESCAPE_TRIES = 3
# How often the probe is read while the next screen is waited for.
PROBE_POLL_S = 0.001
# A key held as long as a player holds one: the game reads the keys once a frame.
KEY_HOLD_S = 0.2


def frame_time(build, display, frames, two_cores):
    scratch = tempfile.mkdtemp(prefix="zanthelo-intro-")
    try:
        env = e2e.player_environment(scratch, display)
        env["ZANTHELO_REPORT_TIMING"] = "1"
        command = [os.path.join(build, "zanthelo"), "-qaf", str(frames - 1)]
        if two_cores:
            env["LP_NUM_THREADS"] = "2"
            command = ["taskset", "-c", cores()] + command
        done = subprocess.run(command, cwd=build, env=env, stderr=subprocess.PIPE,
                              stdout=subprocess.DEVNULL, text=True, check=True)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    match = re.search(r"timing: first-present-ms=(\d+) last-present-ms=(\d+) presented=(\d+) frames=\d+",
                      done.stderr)
    first, last, count = (int(group) for group in match.groups())
    if last - first > INTRO_SECONDS * 1000.0:
        print("  (these frames outlast the intro: ask for fewer)")
    return (last - first) / (count - 1)


def cores():
    return os.environ.get("MEASURE_CORES", "0,1")


def ogg_crc(data):
    """The checksum of an Ogg page (its checksum field zero)."""
    crc = 0
    for byte in data:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else crc << 1
        crc &= 0xFFFFFFFF
    return crc


def claim_picture_size(ogg, width, height):
    """The Ogg video with its Theora header claiming width x height pictures (multiples of 16) over
    the data coded at its own size; the page's checksum set again, so the header is taken."""
    data = bytearray(ogg)
    at = 0
    while data[at:at + 4] == b"OggS":
        header = 27 + data[at + 26]
        body = at + header
        size = sum(data[at + 27:body])
        if data[body:body + 7] == b"\x80theora":
            # Frame size in macroblocks (16 bits each), then the picture size (24 bits each) and
            # its offset (8 bits each), big-endian.
            data[body + 10:body + 14] = (width // 16).to_bytes(2, "big") + (height // 16).to_bytes(2, "big")
            data[body + 14:body + 22] = width.to_bytes(3, "big") + height.to_bytes(3, "big") + bytes(2)
            data[at + 22:at + 26] = bytes(4)
            data[at + 22:at + 26] = ogg_crc(data[at:body + size]).to_bytes(4, "little")
            return bytes(data)
        at = body + size
    raise SystemExit("ffmpeg made no Theora header")


def make_large_video_patch(folder):
    """A patch0.zip in folder whose intro claims large pictures over little data: ffmpeg's moving
    test pattern and a tone, coded at CODED_SIZE, its header claiming LARGE_SIZE. Each picture
    then costs a Theora decoder about 75 ms on a free core (a 4096x2304 video of a flat colour
    coded at its size: 13 ms with its conversion); at LARGE_RATE pictures a second the game
    still plays it to its end rather than giving it up as one that can never keep pace."""
    video = os.path.join(folder, "large.ogv")
    picture = "testsrc2=s=%s:r=%d:d=%d" % (CODED_SIZE, LARGE_RATE, INTRO_SECONDS)
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                    "-f", "lavfi", "-i", picture, "-f", "lavfi", "-i", "sine=f=440:d=%d" % INTRO_SECONDS,
                    "-c:v", "libtheora", "-q:v", "6", "-c:a", "libvorbis", "-q:a", "2", video],
                   check=True)
    with open(video, "rb") as f:
        coded = f.read()
    width, height = (int(side) for side in LARGE_SIZE.split("x"))
    patch = os.path.join(folder, "patch0.zip")
    with zipfile.ZipFile(patch, "w", zipfile.ZIP_STORED) as archive:
        archive.writestr(INTRO_MEMBER, claim_picture_size(coded, width, height))
    os.remove(video)
    return patch


class BusyLoops:
    """A busy loop on each of the game's cores, as other programs that want all of them."""

    def __init__(self):
        self.processes = [subprocess.Popen(["taskset", "-c", core, "sh", "-c", "while :; do :; done"])
                          for core in cores().split(",")]

    def stop(self):
        for process in self.processes:
            process.kill()
            process.wait()


def read_presents(path):
    try:
        with open(path) as f:
            return [int(line) for line in f if line.strip()]
    except OSError:
        return []


def gave_up(game):
    """The game has logged that the video's pictures cannot be decoded in time, which ends it."""
    return b"cannot be shown in time" in os.pread(game.errors.fileno(), 1 << 20, 0)


def intro_under_way(game, probe):
    """Waits until the intro's screen has run INTRO_FRAMES frames, so that its pictures are coming;
    False when the intro was over first."""
    deadline = time.monotonic() + e2e.SCREEN_TIMEOUT_S
    while time.monotonic() < deadline and game.alive():
        screen, frames = e2e.read_probe_screen(probe)
        if screen == "intro" and frames >= INTRO_FRAMES:
            return True
        if screen not in (None, "start", "intro"):
            return False
        time.sleep(e2e.POLL_S / 10)
    raise e2e.Failure("the intro did not play:\n" + game.stderr_tail())


def escape_time(build, display, patch):
    """Escape a while into the intro: ms from the key's release to the next screen's first frame
    presented, or None when the intro had ended (or its video had given up) before the key."""
    scratch = tempfile.mkdtemp(prefix="zanthelo-escape-")
    try:
        env = e2e.player_environment(scratch, display)
        probe = os.path.join(scratch, "probe.txt")
        presents = os.path.join(scratch, "presents.txt")
        env.update(LP_NUM_THREADS="2", ZANTHELO_GAME_PROBE=probe, ZANTHELO_FRAME_TIMES=presents)
        folder = os.path.join(scratch, "work")
        os.makedirs(folder)
        if patch is not None:
            shutil.copy(patch, folder)
        game = e2e.Game(build, env, cwd=folder)
        loops = None
        try:
            subprocess.run(["taskset", "-a", "-p", "-c", cores(), str(game.process.pid)],
                           stdout=subprocess.DEVNULL, check=True)
            e2e.wait_for_window(env, game)
            if not intro_under_way(game, probe):
                return None
            loops = BusyLoops()
            time.sleep(random.uniform(0.0, ESCAPE_SPREAD_S))
            e2e.xdotool(env, "keydown", "Escape")
            time.sleep(KEY_HOLD_S)
            if e2e.read_probe_screen(probe)[0] != "intro" or gave_up(game):
                return None
            # From when xdotool has sent the release: its own start is not the game's.
            e2e.xdotool(env, "keyup", "Escape")
            released = time.monotonic()
            while e2e.read_probe_screen(probe)[0] == "intro":
                if time.monotonic() - released > e2e.SCREEN_TIMEOUT_S or not game.alive():
                    raise e2e.Failure("the intro did not end on Escape")
                time.sleep(PROBE_POLL_S)
            named = time.monotonic()
            # The next screen's first frames, then the game ends.
            time.sleep(0.5)
        finally:
            if loops is not None:
                loops.stop()
            game.stop()
        later = [t for t in read_presents(presents) if t >= named * 1000.0]
        if not later:
            raise e2e.Failure("no frame presented after the intro")
        return later[0] - released * 1000.0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def escape_times(build, display, patch, runs):
    times = []
    for _ in range(runs * ESCAPE_TRIES):
        time_ms = escape_time(build, display, patch)
        if time_ms is not None:
            times.append(time_ms)
        if len(times) == runs:
            return times
    raise e2e.Failure("the intro ended before the key in most runs")


def report_escape(build, runs):
    scratch = tempfile.mkdtemp(prefix="zanthelo-large-video-")
    display = e2e.Display(1024, 768)
    try:
        patch = make_large_video_patch(scratch)
        for name, videos_patch in (("the intro", None), ("large pictures", patch)):
            times = escape_times(build, display, videos_patch, runs)
            print("%s: Escape to the next screen %.0f ms (median of %d runs; range %.0f-%.0f)"
                  % (name, statistics.median(times), runs, min(times), max(times)))
    finally:
        display.close()
        shutil.rmtree(scratch, ignore_errors=True)


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "escape":
        build = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "build")
        report_escape(build, int(sys.argv[3]) if len(sys.argv) > 3 else 5)
        return
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    frames = int(sys.argv[3]) if len(sys.argv) > 3 else 60
    display = e2e.Display(1024, 768)
    try:
        for two_cores in (False, True):
            times = [frame_time(build, display, frames, two_cores) for _ in range(runs)]
            print("%s: %.1f ms a frame while the intro plays (median of %d runs of %d frames; "
                  "range %.1f-%.1f)" % ("two cores" if two_cores else "all cores",
                                         statistics.median(times), runs, frames, min(times),
                                         max(times)))
    finally:
        display.close()


if __name__ == "__main__":
    main()
