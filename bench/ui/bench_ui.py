#!/usr/bin/env python3
"""Start-up, idle memory and idle CPU of the client in the demo room, beside a
well-known Qt/QML chat client (nheko) started the same way on the same X server.

Each round starts both programs one after the other, alternating which goes
first, and the figures are medians over the rounds. Every round has a cold
first start of each side, in a home of its own that nothing has run in yet (no
QML disk cache, no shader cache, no settings), and a warm start, in one home
per side that a first start not counted has warmed. Start-to-window runs from
just before the process is spawned to the first frame of the main window; the
client logs that frame when OSTREL_LOG_FIRST_FRAME is set. nheko has no such
record, so for it the moment its window is mapped stands in, which comes before
its first frame: the ratio leans in nheko's favour. For a like-for-like figure
the client's own map time is printed too. The goals are judged on the cold
first start: at most half of nheko's time to its window, and no more memory
than nheko 5 s after the window shows.

Idle CPU is measured in two rooms. The quiet room is the demo room with
nothing happening: the guests are in voice but silent and the demo bot stays
put. It gives the start, memory and idle figures, and the idle goal is judged
on it. The lively room is the demo as scripts/run shows it, with guests that
start and stop talking every few seconds (each change fades the talk
indicators) and a bot that joins, chats and leaves; that client is started
once more per round and its CPU is printed for information. Neither room runs
the demo's relay and camera publisher: decoding and drawing the guests' live
video is a call in progress, not idle, and without a relay the service
announces the guests' cameras as inactive, so the client reaches for no relay.

Usage: bench_ui.py --ostrel PATH --testsvc PATH   (BENCH_UI_ROUNDS, default 5)
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

SETTLE_S = 5.0  # idle memory is read this long after the window shows
# The room's content loads and fades in after the window first shows, which on
# a busy machine runs past SETTLE_S; idle CPU is counted once that is over.
CPU_SETTLE_S = 15.0
CPU_WINDOW_S = 10.0
START_TIMEOUT_S = 60.0
POLL_S = 0.01
CLK_TCK = os.sysconf("SC_CLK_TCK")
PAGE_KB = os.sysconf("SC_PAGE_SIZE") // 1024

GOAL_START_RATIO = 0.5  # cold first start, against nheko's
GOAL_RSS_RATIO = 1.0  # memory 5 s after the window of a cold first start, against nheko's
GOAL_CPU_PERCENT = 2.0


def fail(message):
    print("bench_ui: " + message, file=sys.stderr)
    sys.exit(1)


class RunFailed(Exception):
    """A measured program ended early or showed no window."""


def start_xvfb(workdir):
    # Xvfb picks a free display itself and names it on the pipe: a display
    # chosen here by looking for lock files can be taken at the same moment by
    # another run on a shared machine, which then pulls it away from us.
    log = open(os.path.join(workdir, "xvfb.log"), "w")
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                            stdout=log, stderr=subprocess.STDOUT, pass_fds=(write_end,))
    os.close(write_end)
    with os.fdopen(read_end) as announced:
        display = announced.readline().strip()
    if not display or xvfb.poll() is not None:
        xvfb.kill()
        fail("Xvfb did not start (see %s/xvfb.log)" % workdir)
    return xvfb, dict(os.environ, DISPLAY=":" + display)


def ensure_nheko():
    found = shutil.which("nheko")
    if found:
        return found
    # The peer is only needed here, so it is installed here rather than by scripts/setup.
    sudo = [] if os.geteuid() == 0 else ["sudo", "-n"]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    print("bench_ui: installing nheko from Debian to measure beside it", flush=True)
    subprocess.run(sudo + ["apt-get", "install", "-y", "-qq", "nheko"], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    return shutil.which("nheko")


# The demo room's two moods. The voice stand-in gives the demo's guests voices;
# OSTREL_VOICESDK_PEERS_TALK=0 keeps them silent. A demo step of an hour keeps
# the bot, which joins at the start, from leaving or chatting during the run.
ROOMS = {
    "quiet": {"service": ["--demo", "--demo-step-ms", "3600000"],
              "env": {"OSTREL_VOICESDK_PEERS": "demo-carla,demo-dario", "OSTREL_VOICESDK_PEERS_TALK": "0"}},
    "lively": {"service": ["--demo"],
               "env": {"OSTREL_VOICESDK_PEERS": "demo-carla,demo-dario", "OSTREL_VOICESDK_PEERS_TALK": "1"}},
}


def start_demo_service(testsvc, workdir, args):
    log_path = os.path.join(workdir, "testsvc.log")
    log = open(log_path, "w")
    svc = subprocess.Popen([testsvc] + args, stdout=log, stderr=subprocess.STDOUT)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and svc.poll() is None:
        with open(log_path) as f:
            for line in f:
                if line.startswith("testsvc: launch link "):
                    return svc, line[len("testsvc: launch link "):].strip()
        time.sleep(0.05)
    svc.kill()
    fail("the test meeting service did not start; see " + log_path)


def mapped_window(pid, env):
    # Qt sets _NET_WM_PID on its windows; without a window manager a mapped
    # window is viewable at once.
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    return bool(out.strip())


def rss_mb(pid):
    with open("/proc/%d/statm" % pid) as f:
        return int(f.read().split()[1]) * PAGE_KB / 1024.0


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLK_TCK


def thread_cpu_seconds(pid):
    threads = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                head, tail = f.read().rsplit(")", 1)
        except OSError:
            continue  # the thread ended
        fields = tail.split()
        # Helper threads often keep the program's name: tell the GUI thread apart.
        name = "GUI thread" if tid == str(pid) else head.split("(", 1)[1]
        threads[tid] = (name, (int(fields[11]) + int(fields[12])) / CLK_TCK)
    return threads


def busiest_threads(before, after, seconds, count=3):
    # Where an idle process spends its time says which part to look at first.
    used = {}
    for tid, (name, cpu) in after.items():
        used[name] = used.get(name, 0.0) + cpu - before.get(tid, (name, 0.0))[1]
    top = sorted(used.items(), key=lambda kv: -kv[1])[:count]
    return ", ".join("%s %.1f %%" % (name, 100.0 * cpu / seconds) for name, cpu in top if cpu > 0)


def stop(proc):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def fresh_home(workdir, name):
    home = tempfile.mkdtemp(prefix=name + "-", dir=workdir)
    runtime = os.path.join(home, "run")
    os.makedirs(runtime, mode=0o700)
    tmp = os.path.join(home, "tmp")
    os.makedirs(tmp)
    # nheko finds a running instance by a socket in the temporary folder and
    # hands over to it: one of another run on a shared machine must not count.
    return {"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local/share"), "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_RUNTIME_DIR": runtime, "TMPDIR": tmp}


def measure(argv, env, log_path, first_frame_marker=None, warm_up=False, idle=True):
    """Returns (first frame s or None, map s, idle RSS MB, idle CPU %, busiest threads); a warm-up stops at the
    window, and without idle the run stops once the memory is read (CPU None)."""
    log = open(log_path, "w")
    frame_at = [None]
    frame_seen = threading.Event()
    t0 = time.monotonic()
    proc = subprocess.Popen(argv, env=env, stdout=log, stderr=subprocess.PIPE if first_frame_marker else log,
                            text=True)
    if first_frame_marker:
        def read_stderr():
            for line in proc.stderr:
                if frame_at[0] is None and first_frame_marker in line:
                    frame_at[0] = time.monotonic() - t0
                    frame_seen.set()
                log.write(line)
        threading.Thread(target=read_stderr, daemon=True).start()
    try:
        map_at = None
        deadline = t0 + START_TIMEOUT_S
        while map_at is None or (first_frame_marker and not frame_seen.is_set()):
            if proc.poll() is not None:
                raise RunFailed("%s ended early; see %s" % (argv[0], log_path))
            if time.monotonic() > deadline:
                raise RunFailed("no main window from %s; see %s" % (argv[0], log_path))
            if map_at is None and mapped_window(proc.pid, env):
                map_at = time.monotonic() - t0
            time.sleep(POLL_S)
        if warm_up:
            return None
        shown = t0 + (frame_at[0] if first_frame_marker else map_at)
        time.sleep(max(0.0, shown + SETTLE_S - time.monotonic()))
        rss = rss_mb(proc.pid)
        if not idle:
            return frame_at[0], map_at, rss, None, ""
        time.sleep(max(0.0, shown + CPU_SETTLE_S - time.monotonic()))
        cpu0 = cpu_seconds(proc.pid)
        threads0 = thread_cpu_seconds(proc.pid)
        w0 = time.monotonic()
        time.sleep(CPU_WINDOW_S)
        cpu1 = cpu_seconds(proc.pid)
        threads1 = thread_cpu_seconds(proc.pid)
        elapsed = time.monotonic() - w0
        cpu = 100.0 * (cpu1 - cpu0) / elapsed
        if proc.poll() is not None:
            raise RunFailed("%s ended while idle; see %s" % (argv[0], log_path))
        return frame_at[0], map_at, rss, cpu, busiest_threads(threads0, threads1, elapsed)
    finally:
        stop(proc)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ostrel", required=True)
    parser.add_argument("--testsvc", required=True)
    args = parser.parse_args()
    rounds = int(os.environ.get("BENCH_UI_ROUNDS", "5"))

    workdir = tempfile.mkdtemp(prefix="bench_ui-")
    nheko = ensure_nheko()
    if not nheko:
        print("bench_ui: nheko is not installed and could not be (apt-get install -y nheko); client figures only")
    xvfb, xenv = start_xvfb(workdir)
    x_server = [xvfb]

    def measured(run):
        # On a shared machine the X server may be ended under a run, or its
        # socket taken away (both have happened): that run is repeated on a
        # new server; anything else ends the benchmark.
        for attempt in range(3):
            try:
                return run()
            except RunFailed as e:
                socket = "/tmp/.X11-unix/X" + xenv["DISPLAY"].lstrip(":")
                if (x_server[0].poll() is None and os.path.exists(socket)) or attempt == 2:
                    fail(str(e))
                print("bench_ui: the X server went away under a run; starting another and repeating it", flush=True)
                stop(x_server[0])
                server, fresh_env = start_xvfb(workdir)
                x_server[0] = server
                xenv["DISPLAY"] = fresh_env["DISPLAY"]
    # Same GL for both sides: Mesa's software rasteriser under Xvfb.
    xenv.update(QT_QPA_PLATFORM="xcb", LIBGL_ALWAYS_SOFTWARE="1")
    results = {"ostrel": [], "nheko": [], "lively": [], "ostrel cold": [], "nheko cold": []}
    # One home per side for the warm starts, and a first start of each that is
    # not counted: both are then measured as a user's usual start, with their
    # QML disk cache and the page cache warm. A cold start gets a home of its
    # own each time.
    homes = {side: fresh_home(workdir, side) for side in ("ostrel", "nheko")}

    def run_client(room, home, log_path, warm_up=False, idle=True):
        svc, link = start_demo_service(args.testsvc, workdir, ROOMS[room]["service"])
        try:
            env = dict(xenv, **home)
            env.update(ROOMS[room]["env"], OSTREL_LOG_FIRST_FRAME="1",
                       OSTREL_TEST_MSGBOX_FILE=os.path.join(env["HOME"], "message-boxes.txt"),
                       OSTREL_VOICESDK_ACCEPT_ANY="1",
                       ZEDIVA_VIRTUAL_CAMERAS=os.environ.get("ZEDIVA_VIRTUAL_CAMERAS", "pattern:640x480"))
            return measure([args.ostrel, "--url", link, "--autoaccepteula", "1"], env, log_path,
                           first_frame_marker="ostrel: first frame of the main window", warm_up=warm_up, idle=idle)
        finally:
            stop(svc)

    def start_line(r, label, res):
        cpu = "idle CPU %5.2f %%  (%s)" % (res[3], res[4] or "no thread busy") if res[3] is not None else ""
        print("round %d %-18s first frame %s  map %6.0f ms  RSS %6.1f MB  %s" % (
            r + 1, label, "%6.0f ms" % (res[0] * 1000) if res[0] is not None else "     -   ",
            res[1] * 1000, res[2], cpu), flush=True)

    try:
        for r in range(-1, rounds):
            order = ["ostrel", "nheko"] if r % 2 == 0 else ["nheko", "ostrel"]
            if r >= 0:
                for side in order:
                    if side == "nheko" and not nheko:
                        continue
                    log_path = os.path.join(workdir, "%s-cold-%d.log" % (side, r + 1))
                    home = fresh_home(workdir, side + "-cold")
                    if side == "nheko":
                        res = measured(lambda: measure([nheko], dict(xenv, **home), log_path, idle=False))
                    else:
                        res = measured(lambda: run_client("quiet", home, log_path, idle=False))
                    results[side + " cold"].append(res)
                    start_line(r, side + ", cold", res)
            # The lively client is informational: it runs after the pair and
            # only its idle CPU is kept.
            for side in (order + ["lively"]) if r >= 0 else order:
                if side == "nheko" and not nheko:
                    continue
                log_path = os.path.join(workdir, "%s-%s.log" % (side, r + 1 if r >= 0 else "warm-up"))
                if side == "nheko":
                    res = measured(lambda: measure([nheko], dict(xenv, **homes["nheko"]), log_path, warm_up=r < 0))
                else:
                    res = measured(lambda: run_client("quiet" if side == "ostrel" else "lively", homes["ostrel"],
                                                      log_path, r < 0))
                if res is None:
                    continue
                results[side].append(res)
                if side == "lively":
                    print("round %d ostrel, lively room: idle CPU %5.2f %%  (%s)" % (
                        r + 1, res[3], res[4] or "no thread busy"), flush=True)
                    continue
                start_line(r, "ostrel, quiet room" if side == "ostrel" else side, res)
    finally:
        stop(x_server[0])

    def med(side, i):
        return statistics.median(x[i] for x in results[side]) if results[side] else None

    c_frame, c_map, c_rss = (med("ostrel cold", i) for i in range(3))
    nc_map, nc_rss = (med("nheko cold", i) for i in (1, 2))
    o_frame, o_map, o_rss, o_cpu = (med("ostrel", i) for i in range(4))
    n_map, n_rss, n_cpu = (med("nheko", i) for i in (1, 2, 3))
    lively_cpu = med("lively", 3)
    print()
    print("medians over %d rounds, Xvfb + Mesa, load average %.1f on %d logical processors (logs in %s)" % (
        rounds, os.getloadavg()[0], os.cpu_count(), workdir))
    print("%-42s %10s %10s %8s" % ("", "ostrel", "nheko", "ratio"))

    def row(name, a, b, unit, scale=1.0):
        ratio = "%8.2f" % (a / b) if b else "%8s" % "-"
        nb = "%10.1f" % (b * scale) if b is not None else "%10s" % "-"
        print("%-42s %10.1f %s %s  %s" % (name, a * scale, nb, ratio, unit))

    row("cold: start to first frame (vs map)", c_frame, nc_map, "ms", 1000)
    row("cold: start to window map", c_map, nc_map, "ms", 1000)
    row("cold: RSS 5 s after the window", c_rss, nc_rss, "MB")
    row("warm: start to first frame (vs map)", o_frame, n_map, "ms", 1000)
    row("warm: start to window map", o_map, n_map, "ms", 1000)
    row("warm: idle RSS 5 s after the window", o_rss, n_rss, "MB")
    row("idle CPU over 10 s, quiet room (goal)", o_cpu, n_cpu, "% of a core")
    row("idle CPU over 10 s, lively room (info)", lively_cpu, None, "% of a core")
    print("cold: a first start in a home nothing has run in; warm: the usual start, in a home a first start has "
          "warmed")
    print("idle CPU is counted from %.0f s to %.0f s after the window shows" % (CPU_SETTLE_S, CPU_SETTLE_S + CPU_WINDOW_S))
    print("quiet room: guests in voice but silent, the demo bot stays put; lively room: the demo as scripts/run\n"
          "shows it, guests talking now and then and the bot coming and going, without the relay's live video")
    print()
    if nc_map:
        print("goal cold first start to the window <= %.1fx nheko's: %s (%.2fx)" % (
            GOAL_START_RATIO, "met" if c_frame / nc_map <= GOAL_START_RATIO else "NOT met", c_frame / nc_map))
        print("goal cold first start's RSS <= %.1fx nheko's: %s (%.1f MB against %.1f MB, %.2fx)" % (
            GOAL_RSS_RATIO, "met" if c_rss <= GOAL_RSS_RATIO * nc_rss else "NOT met", c_rss, nc_rss, c_rss / nc_rss))
    print("goal idle CPU < %.0f %% of a core, quiet room: %s (%.2f %%)" % (
        GOAL_CPU_PERCENT, "met" if o_cpu < GOAL_CPU_PERCENT else "NOT met", o_cpu))


if __name__ == "__main__":
    main()
