#!/usr/bin/env python3
"""Measures whether the online work slows the frame: the real game on an X display of its own
(Xvfb, software GL) with a score and banner server on 127.0.0.1 that answers slowly. The game
writes the time of every presented frame (ZANTHELO_FRAME_TIMES); the frame intervals are then
cut into phases:

  menu, fetching   the main menu while the banner fetch runs (the picture dribbles in)
  menu, idle       the main menu after the fetch has ended
  submit, idle     the submission screen before "Submit"
  submit, upload   from the click on "Submit" until "OK" shows (two slow uploads)
  submit, after    the submission screen after the answer

For each phase: the frame intervals' median, 95th percentile and maximum, and the processor time
the game used per second of the phase (all its threads, the renderer's included); and the CPU
time the banner and upload threads themselves used (clock ticks, 10 ms).

usage: measure-online.py BUILD_DIR [RUNS]"""

import os
import statistics
import sys
import tempfile
import time
import shutil

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SOURCE, "tests", "app"))
import menu_end_to_end as e2e  # noqa: E402
import submit_end_to_end as submit_e2e  # noqa: E402

PICTURE_TRICKLE_S = 8.0
UPLOAD_DELAY_S = 3.0


def phase(times, start, end):
    """Frame intervals (ms) of the frames presented in [start, end) (seconds, monotonic)."""
    intervals = []
    for previous, current in zip(times, times[1:]):
        if start * 1000.0 <= current < end * 1000.0:
            intervals.append(current - previous)
    return intervals


def cpu_seconds(pid):
    """User and system time the process has used so far, all its threads together."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


ONLINE_THREADS = ("banner fetch", "score upload")


def sample_threads(pid, seen):
    """Keeps in seen the largest CPU time (seconds) each online thread of the game has shown."""
    tick = os.sysconf("SC_CLK_TCK")
    try:
        tids = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return
    for tid in tids:
        try:
            with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                name = f.read().strip()
            if name not in ONLINE_THREADS:
                continue
            with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue  # it ended meanwhile
        used = (int(fields[11]) + int(fields[12])) / tick
        key = (name, tid)
        seen[key] = max(seen.get(key, 0.0), used)


def one_run(build, scratch):
    menu = e2e.layout_rects(e2e.find_layout(build, SOURCE, "PlayWindow.xml"))
    submit = e2e.layout_rects(e2e.find_layout(build, SOURCE, "SubmitWindow.xml"))
    display = e2e.Display(1024, 768)
    server = None
    try:
        picture = submit_e2e.png(256, 64, submit_e2e.BANNER_COLOUR)
        query = submit_e2e.BANNER_QUERY
        env, server = submit_e2e.prepare_player(build, SOURCE, scratch, display, {
            "/scores/submit": {"delay": UPLOAD_DELAY_S, "type": "text/xml",
                               "body": '<response result="1"/>'},
            "/banner/link" + query: {"delay": 1.0, "body": "https://example.org/m"},
            "/banner/image" + query + "&name=1": {"body": "measure-1"},
            "/banner/image" + query: {"type": "image/png", "body_hex": picture.hex(),
                                      "trickle": PICTURE_TRICKLE_S},
        })
        frames_file = os.path.join(scratch, "frames.txt")
        env["ZANTHELO_FRAME_TIMES"] = frames_file
        cache = os.path.join(env["XDG_CACHE_HOME"], "Zanthelo")

        game = e2e.Game(build, env)
        marks = {}
        cpu = {}
        threads = {}

        def mark(name):
            marks[name] = time.monotonic()
            cpu[name] = cpu_seconds(game.process.pid)
        try:
            geometry = e2e.wait_for_window(env, game)
            nothing = ({}, [], "nothing", None)
            e2e.wait_for_screen(env, game, geometry, (menu, e2e.MAIN_MENU_BUTTONS, "menu", None),
                                nothing)
            mark("menu")
            while not (os.path.isdir(cache) and os.listdir(cache)):
                if time.monotonic() - marks["menu"] > 60:
                    raise e2e.Failure("the banner fetch did not end")
                sample_threads(game.process.pid, threads)
                time.sleep(0.05)
            mark("fetched")
            time.sleep(5.0)
            mark("menu idle end")
            e2e.click(env, geometry, menu["Upload"], instant=True)
            e2e.wait_for_screen(env, game, geometry, (submit, ["Submit", "Cancel"], "submit", None),
                                nothing)
            mark("submit")
            time.sleep(4.0)
            mark("submit idle end")
            e2e.click(env, geometry, submit["Submit"], instant=True)
            # The upload started with the press; the phase starts once the button is let go.
            mark("submit click")

            # No screen grabs while measuring: they stall the X server the game presents to.
            # The answer comes a known delay after the server has the second upload.
            while len([r for r in server.requests() if r[1] == "/scores/submit"]) < 2:
                if time.monotonic() - marks["submit click"] > 60:
                    raise e2e.Failure("the uploads did not arrive")
                sample_threads(game.process.pid, threads)
                time.sleep(0.05)
            time.sleep(UPLOAD_DELAY_S + 0.3)
            mark("answered")
            time.sleep(4.0)
            mark("end")

            def answered(pixel):
                return (e2e.stands_out(pixel, geometry, submit["OK"]) and
                        not e2e.stands_out(pixel, geometry, submit["Cancel"]))
            submit_e2e.wait_until("the answer", answered, game, env, geometry, timeout=10)
        finally:
            game.stop()
        with open(frames_file) as f:
            times = [int(line) for line in f if line.strip()]
    finally:
        if server is not None:
            server.stop()
        display.close()
    # Half a second of margin after each switch, so a screen change is not counted.
    phases = (("menu, fetching", "menu", "fetched"), ("menu, idle", "fetched", "menu idle end"),
              ("submit, idle", "submit", "submit idle end"),
              ("submit, upload", "submit click", "answered"), ("submit, after", "answered", "end"))
    thread_cpu = {name: sum(used for (thread, _), used in threads.items() if thread == name)
                  for name in ONLINE_THREADS}
    return {name: (phase(times, marks[start] + 0.5, marks[end]),
                   (cpu[end] - cpu[start]) / (marks[end] - marks[start]))
            for name, start, end in phases}, thread_cpu


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    merged = {}
    cpu_shares = {}
    thread_cpu = {}
    loads = []
    for run in range(runs):
        scratch = tempfile.mkdtemp(prefix="zanthelo-measure-online-")
        try:
            with open("/proc/loadavg") as f:
                loads.append(float(f.read().split()[0]))
            phases, online_cpu = one_run(build, scratch)
            for name, used in online_cpu.items():
                thread_cpu.setdefault(name, []).append(used)
            for name, (intervals, share) in phases.items():
                merged.setdefault(name, []).extend(intervals)
                cpu_shares.setdefault(name, []).append(share)
        finally:
            shutil.rmtree(scratch, ignore_errors=True)
    print("%d runs, load average at start %s" % (runs, ", ".join("%.1f" % l for l in loads)))
    print("%-16s %7s %8s %8s %8s %9s" % ("phase", "frames", "median", "p95", "max", "CPU"))
    for name, intervals in merged.items():
        if not intervals:
            print("%-16s %7d" % (name, 0))
            continue
        ordered = sorted(intervals)
        p95 = ordered[min(len(ordered) - 1, int(len(ordered) * 0.95))]
        # CPU: seconds of processor time the game used per second, all threads together.
        print("%-16s %7d %6.1f ms %6.1f ms %6.1f ms %7.2f s/s"
              % (name, len(intervals), statistics.median(intervals), p95, ordered[-1],
                 statistics.median(cpu_shares[name])))
    for name, used in thread_cpu.items():
        print("%s thread: %s ms of CPU time per run" % (name, ", ".join("%.0f" % (u * 1000)
                                                                      for u in used)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
