#!/usr/bin/env python3
"""The client in rooms of growing size: what taking in a roster costs, and
whether a large room is quiet once nothing happens.

For each size the test meeting service holds the quiet demo room (guests
silent, the bot put) plus that many more guests (testsvc --crowd), so the
client gets the whole roster in the one burst that follows its login. The
client runs under Xvfb with Mesa, as bench_ui runs it, or with --platform
offscreen on Qt's offscreen platform (the whole interface, drawn by the
software renderer, no X server). Printed per size:

- roster shown: from spawn until the window title counts the whole roster
  (the title shows the participant model's size); offscreen there is no
  window to read, and this is not printed;
- settled: from spawn until the first 2 s in which the client used less than
  5 % of a core (watched from the roster shown on, offscreen from the
  client's login, which its log tells), and the CPU time it had used by then;
- idle CPU: over the 10 s after settling, with the busiest threads;
- RSS once settled.

Goals: idle CPU < 2 % of a core at every size; a room of 1,000 settled within
10 s of its roster and 15 s of CPU; taking in 12,000 costs at most 6x the CPU
of 3,000 (4x would be linear); memory grows at most linearly with the room.
The threads that used the CPU until settled are printed beside each size.

With --baseline each size runs the other client too, right after this one,
so that a before/after comparison shares the machine's load.

Usage: bench_rooms.py --ostrel PATH --testsvc PATH [--platform xcb|offscreen]
                      [--baseline OTHER_OSTREL [--baseline-testsvc ITS_TESTSVC]]
       (BENCH_ROOMS_SIZES, default "10,100,1000,3000,12000")
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_ui as ui  # noqa: E402  (the shared process and X helpers)

# Alice (the client's own participant), the two demo guests and the bot.
DEMO_PEOPLE = 4
SETTLE_WINDOW_S = 2.0
SETTLE_CPU_PERCENT = 5.0
IDLE_WINDOW_S = 10.0
ROSTER_TIMEOUT_S = 300.0
LOGIN_TIMEOUT_S = 60.0
# The client's own record of its login, after which the roster comes.
LOGIN_MARKER = "received self user"
SETTLE_TIMEOUT_S = 1200.0

GOAL_IDLE_PERCENT = 2.0
GOAL_CPU_RATIO_12K_3K = 6.0
GOAL_1000_AFTER_ROSTER_S = 10.0
GOAL_1000_CPU_S = 15.0


def window_title(pid, env):
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True).stdout.split()
    for wid in ids:
        name = subprocess.run(["xdotool", "getwindowname", wid], env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True).stdout
        if "(" in name:
            return name
    return ""


def shown_count(title):
    # "<room> (<participants>) - <app> v<version>"
    m = re.search(r"\((\d+)\)", title)
    return int(m.group(1)) if m else -1


def measure(ostrel, testsvc, args, workdir, xenv, crowd, name):
    svc, link = ui.start_demo_service(testsvc, workdir, ui.ROOMS["quiet"]["service"] + ["--crowd", str(crowd)])
    log_path = os.path.join(workdir, "%s-%d.log" % (name, crowd))
    log = open(log_path, "w")
    env = dict(xenv, **ui.fresh_home(workdir, "%s-%d" % (name, crowd)))
    env.update(ui.ROOMS["quiet"]["env"], OSTREL_VOICESDK_ACCEPT_ANY="1",
               OSTREL_TEST_MSGBOX_FILE=os.path.join(env["HOME"], "message-boxes.txt"))
    expected = crowd + DEMO_PEOPLE
    t0 = time.monotonic()
    proc = subprocess.Popen([ostrel, "--url", link, "--autoaccepteula", "1"], env=env, stdout=log,
                            stderr=subprocess.STDOUT)
    try:
        roster_at = None
        offscreen = args.platform == "offscreen"
        while True:
            if proc.poll() is not None:
                ui.fail("the client ended early; see %s" % log.name)
            if offscreen:
                if time.monotonic() - t0 > LOGIN_TIMEOUT_S:
                    ui.fail("the client never logged in; see %s" % log.name)
                with open(log_path) as f:
                    if LOGIN_MARKER in f.read():
                        break
            else:
                if time.monotonic() - t0 > ROSTER_TIMEOUT_S:
                    ui.fail("the roster of %d never showed; see %s" % (expected, log.name))
                if shown_count(window_title(proc.pid, env)) >= expected:
                    roster_at = time.monotonic() - t0
                    break
            time.sleep(0.05)

        settled_at = None
        settled_cpu = None
        settled_threads = {}
        while settled_at is None:
            c0, w0 = ui.cpu_seconds(proc.pid), time.monotonic()
            time.sleep(SETTLE_WINDOW_S)
            c1, w1 = ui.cpu_seconds(proc.pid), time.monotonic()
            if 100.0 * (c1 - c0) / (w1 - w0) < SETTLE_CPU_PERCENT:
                settled_at, settled_cpu = w1 - t0, c1
                settled_threads = ui.thread_cpu_seconds(proc.pid)
            elif w1 - t0 > SETTLE_TIMEOUT_S:
                break

        rss = ui.rss_mb(proc.pid)
        c0, th0, w0 = ui.cpu_seconds(proc.pid), ui.thread_cpu_seconds(proc.pid), time.monotonic()
        time.sleep(IDLE_WINDOW_S)
        c1, th1, w1 = ui.cpu_seconds(proc.pid), ui.thread_cpu_seconds(proc.pid), time.monotonic()
        if proc.poll() is not None:
            ui.fail("the client ended while idle; see %s" % log.name)
        idle = 100.0 * (c1 - c0) / (w1 - w0)
        by_thread = {}
        for thread, cpu in settled_threads.values():
            # Mesa's rasteriser threads are one figure together.
            key = re.sub(r"-\d+$", "", thread) if thread.startswith("llvmpipe") else thread
            by_thread[key] = by_thread.get(key, 0.0) + cpu
        until_settled = ", ".join("%s %.1f s" % kv for kv in sorted(by_thread.items(), key=lambda kv: -kv[1])[:4]
                                  if kv[1] >= 0.1)
        return {"people": expected, "roster_s": roster_at, "settled_s": settled_at, "settled_cpu_s": settled_cpu,
                "until_settled": until_settled,
                "idle": idle, "busiest": ui.busiest_threads(th0, th1, w1 - w0), "rss": rss}
    finally:
        ui.stop(proc)
        ui.stop(svc)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ostrel", required=True)
    parser.add_argument("--testsvc", required=True)
    parser.add_argument("--baseline", help="another client to measure beside this one, size by size")
    parser.add_argument("--baseline-testsvc", help="the test service of the baseline's build, whose certificate "
                        "the baseline trusts (default: the one in the baseline's build folder)")
    parser.add_argument("--platform", choices=("xcb", "offscreen"), default="xcb")
    args = parser.parse_args()
    clients = [("ostrel", args.ostrel, args.testsvc)]
    if args.baseline:
        # Each build makes a test CA of its own: a client only trusts the
        # service of its own build.
        testsvc = args.baseline_testsvc or os.path.join(os.path.dirname(args.baseline), "..", "..", "tools", "testsvc",
                                                        "testsvc")
        clients.append(("baseline", args.baseline, testsvc))
    sizes = [int(s) for s in os.environ.get("BENCH_ROOMS_SIZES", "10,100,1000,3000,12000").split(",")]

    workdir = tempfile.mkdtemp(prefix="bench_rooms-")
    xvfb = None
    if args.platform == "offscreen":
        xenv = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        xenv.pop("DISPLAY", None)
    else:
        xvfb, xenv = ui.start_xvfb(workdir)
        xenv.update(QT_QPA_PLATFORM="xcb", LIBGL_ALWAYS_SOFTWARE="1")
    results = {name: {} for name, _, _ in clients}
    try:
        for crowd in sizes:
            for name, path, testsvc in clients:
                r = measure(path, testsvc, args, workdir, xenv, crowd, name)
                results[name][crowd] = r
                print("%-8s %6d in the room: roster shown %s  settled %s  RSS %7.1f MB  idle CPU %5.2f %%  (%s)" % (
                    name, r["people"], "%7.2f s" % r["roster_s"] if r["roster_s"] is not None else "      -  ",
                    "%7.2f s after %7.2f s of CPU" % (r["settled_s"], r["settled_cpu_s"]) if r["settled_s"]
                    else "NEVER (within %.0f s)" % SETTLE_TIMEOUT_S,
                    r["rss"], r["idle"], r["busiest"] or "no thread busy"), flush=True)
                if r["settled_s"]:
                    print("%-8s %6s CPU until settled by thread: %s" % ("", "", r["until_settled"]), flush=True)
    finally:
        if xvfb:
            ui.stop(xvfb)

    print()
    print("logs in %s" % workdir)
    print("platform %s, load average %.1f at the end" % (args.platform, os.getloadavg()[0]))
    for name, _, _ in clients:
        report(name, results[name])


def report(name, results):
    worst = max(r["idle"] for r in results.values())
    print("%s: goal idle CPU < %.0f %% of a core at every size: %s (worst %.2f %%)" % (
        name, GOAL_IDLE_PERCENT, "met" if worst < GOAL_IDLE_PERCENT else "NOT met", worst))
    if 1000 in results:
        r = results[1000]
        if r["settled_s"] and r["roster_s"] is not None:
            after = r["settled_s"] - r["roster_s"]
            print("%s: goal a room of 1,000 settled within %.0f s of its roster and %.0f s of CPU: %s (%.1f s after "
                  "the roster, %.1f s of CPU)" % (name, GOAL_1000_AFTER_ROSTER_S, GOAL_1000_CPU_S,
                                                  "met" if after <= GOAL_1000_AFTER_ROSTER_S
                                                  and r["settled_cpu_s"] <= GOAL_1000_CPU_S else "NOT met",
                                                  after, r["settled_cpu_s"]))
        elif not r["settled_s"]:
            print("%s: goal a room of 1,000 settled within %.0f s of its roster and %.0f s of CPU: NOT met (never "
                  "settled)" % (name, GOAL_1000_AFTER_ROSTER_S, GOAL_1000_CPU_S))
    if 3000 in results and 12000 in results:
        a, b = results[3000]["settled_cpu_s"], results[12000]["settled_cpu_s"]
        if a and b:
            print("%s: goal CPU to take in 12,000 <= %.0fx that of 3,000: %s (%.2fx)" % (
                name, GOAL_CPU_RATIO_12K_3K, "met" if b / a <= GOAL_CPU_RATIO_12K_3K else "NOT met", b / a))
        else:
            print("%s: goal CPU to take in 12,000 <= %.0fx that of 3,000: NOT met (a room never settled)" % (
                name, GOAL_CPU_RATIO_12K_3K))
    # Memory per participant between neighbouring sizes: flat or falling is linear at most.
    ordered = sorted(results)
    for lo, hi in zip(ordered, ordered[1:]):
        per = (results[hi]["rss"] - results[lo]["rss"]) * 1024.0 / (results[hi]["people"] - results[lo]["people"])
        print("%s: memory from %d to %d in the room: %.1f KB per participant" % (
            name, results[lo]["people"], results[hi]["people"], per))


if __name__ == "__main__":
    main()
