#!/usr/bin/env python3
"""What the client keeps per chat message: its RSS while a demo guest writes
into the chat far faster than the demo bot (testsvc --chatter-ms), in the
quiet demo room under Xvfb with Mesa, as bench_ui runs it.

RSS is sampled every few seconds once the room is shown and settled; the
slope of RSS over the messages sent is the cost of one message, and that
cost times the bot's pace (one line every 12 s, 300 an hour) is what an hour
of the demo room's chat adds.

With --flood N, a demo guest instead floods the chat with N messages at
--rate a second (450 unless given; testsvc --chat-flood), starting once the
room is shown and settled, as a hostile participant or a broken service
would: RSS and the GUI thread's CPU are sampled through the flood, and a
SIGTERM one second after the last message is timed until the client has
ended. A client that takes the flood in step keeps its GUI thread well below
a core, its RSS flat once the chat is full, and ends within seconds.

With --open the chat is open in the sidebar through the flood, so the client
also makes the rows that come into view. With --text-bytes B each flood
message is filled to B bytes of text (testsvc --chat-flood-text-bytes): the
flood a chat bounded by its message count alone holds in full.

Usage: bench_chat.py --ostrel PATH --testsvc PATH [--flood N [--rate R] [--open] [--text-bytes B]]
       (BENCH_CHAT_INTERVAL_MS, default 50; BENCH_CHAT_SECONDS, default 120)
"""
import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_ui as ui  # noqa: E402
import bench_rooms as rooms  # noqa: E402

SAMPLE_S = 5.0
WARM_S = 15.0
BOT_MESSAGES_PER_HOUR = 3600 / 12
FLOOD_TERM_TIMEOUT_S = 120


def slope(xs, ys):
    mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)


def start_client(args, workdir, xenv, service_args):
    svc, link = ui.start_demo_service(args.testsvc, workdir, ui.ROOMS["quiet"]["service"] + service_args)
    log = open(os.path.join(workdir, "ostrel.log"), "w")
    env = dict(xenv, **ui.fresh_home(workdir, "ostrel"))
    env.update(ui.ROOMS["quiet"]["env"], OSTREL_VOICESDK_ACCEPT_ANY="1",
               OSTREL_TEST_MSGBOX_FILE=os.path.join(env["HOME"], "message-boxes.txt"))
    proc = subprocess.Popen([args.ostrel, "--url", link, "--autoaccepteula", "1"], env=env, stdout=log,
                            stderr=subprocess.STDOUT)
    return svc, proc, env, log


def gui_cpu_seconds(pid):
    return ui.thread_cpu_seconds(pid).get(str(pid), ("", 0.0))[1]


def service_said(workdir, text):
    with open(os.path.join(workdir, "testsvc.log")) as f:
        return text in f.read()


def open_chat(pid, env):
    # The menu's second entry is the chat (Ctrl+2); without a window manager
    # the window takes the keyboard when told to.
    wid = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True).stdout.split()[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", wid], env=env, check=True)
    subprocess.run(["xdotool", "key", "--window", wid, "ctrl+2"], env=env, check=True)


def flood(args):
    workdir = tempfile.mkdtemp(prefix="bench_chat-")
    xvfb, xenv = ui.start_xvfb(workdir)
    xenv.update(QT_QPA_PLATFORM="xcb", LIBGL_ALWAYS_SOFTWARE="1")
    # The flood waits for the room to be shown and settled; the join starts its clock.
    weight = ["--chat-flood-text-bytes", str(args.text_bytes)] if args.text_bytes > 0 else []
    svc, proc, env, log = start_client(args, workdir, xenv, [
        "--chat-flood", str(args.flood), "--chat-flood-rate", str(args.rate),
        "--chat-flood-after-ms", str(int((WARM_S + 10) * 1000))] + weight)
    samples = []  # (s since the flood began, RSS MB, GUI thread CPU s)
    ended_after = None
    try:
        deadline = time.monotonic() + 60
        while rooms.shown_count(rooms.window_title(proc.pid, env)) < rooms.DEMO_PEOPLE:
            if proc.poll() is not None or time.monotonic() > deadline:
                ui.fail("the room never showed; see %s" % log.name)
            time.sleep(0.1)
        if args.open:
            time.sleep(5.0)
            open_chat(proc.pid, env)
        before_rss = None
        while not service_said(workdir, "testsvc: chat flood started"):
            if proc.poll() is not None:
                ui.fail("the client ended; see %s" % log.name)
            before_rss = ui.rss_mb(proc.pid)
            time.sleep(0.2)
        t0 = time.monotonic()
        gui0 = gui_cpu_seconds(proc.pid)
        cpu0 = ui.cpu_seconds(proc.pid)
        threads0 = ui.thread_cpu_seconds(proc.pid)
        while not service_said(workdir, "testsvc: chat flood sent"):
            if proc.poll() is not None:
                ui.fail("the client ended during the flood; see %s" % log.name)
            samples.append((time.monotonic() - t0, ui.rss_mb(proc.pid), gui_cpu_seconds(proc.pid) - gui0))
            time.sleep(1.0)
        sent_at = time.monotonic() - t0
        time.sleep(1.0)
        gui = gui_cpu_seconds(proc.pid) - gui0
        cpu = ui.cpu_seconds(proc.pid) - cpu0
        busiest = ui.busiest_threads(threads0, ui.thread_cpu_seconds(proc.pid), time.monotonic() - t0)
        rss = ui.rss_mb(proc.pid)
        term_at = time.monotonic()
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=FLOOD_TERM_TIMEOUT_S)
            ended_after = time.monotonic() - term_at
        except subprocess.TimeoutExpired:
            pass
    finally:
        ui.stop(proc)
        ui.stop(svc)
        ui.stop(xvfb)

    print("chat flood: %d messages%s at %d a second, chat %s (logs in %s)" % (
        args.flood, " of %d bytes" % args.text_bytes if args.text_bytes > 0 else "", args.rate,
        "open" if args.open else "closed", workdir))
    print("sent in %.1f s; GUI thread %.1f s of CPU (%.0f %% of a core), whole client %.1f s (busiest: %s)" % (
        sent_at, gui, 100.0 * gui / (sent_at + 1.0), cpu, busiest))
    quarters = [samples[min(len(samples) - 1, int(len(samples) * q / 4))] for q in (1, 2, 3)]
    print("RSS %.1f MB before, %s, %.1f MB one second after the last message (peak %.1f MB)" % (
        before_rss, ", ".join("%.1f MB at %.0f s" % (r, t) for t, r, _ in quarters), rss,
        max(r for _, r, _ in samples + [(0, rss, 0)])))
    if ended_after is None:
        print("SIGTERM one second after the last message: still running after %d s" % FLOOD_TERM_TIMEOUT_S)
    else:
        print("SIGTERM one second after the last message: ended after %.1f s" % ended_after)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ostrel", required=True)
    parser.add_argument("--testsvc", required=True)
    parser.add_argument("--flood", type=int, default=0)
    parser.add_argument("--rate", type=int, default=450)
    parser.add_argument("--open", action="store_true", help="with --flood: the chat is open in the sidebar")
    parser.add_argument("--text-bytes", type=int, default=0, help="with --flood: bytes of text in each message")
    args = parser.parse_args()
    if args.flood > 0:
        flood(args)
        return
    interval_ms = int(os.environ.get("BENCH_CHAT_INTERVAL_MS", "50"))
    seconds = float(os.environ.get("BENCH_CHAT_SECONDS", "120"))

    workdir = tempfile.mkdtemp(prefix="bench_chat-")
    xvfb, xenv = ui.start_xvfb(workdir)
    xenv.update(QT_QPA_PLATFORM="xcb", LIBGL_ALWAYS_SOFTWARE="1")
    chatter_from = time.monotonic()
    svc, proc, env, log = start_client(args, workdir, xenv, ["--chatter-ms", str(interval_ms)])
    try:
        deadline = time.monotonic() + 60
        while rooms.shown_count(rooms.window_title(proc.pid, env)) < rooms.DEMO_PEOPLE:
            if proc.poll() is not None or time.monotonic() > deadline:
                ui.fail("the room never showed; see %s" % log.name)
            time.sleep(0.1)
        time.sleep(WARM_S)
        sent, rss = [], []
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if proc.poll() is not None:
                ui.fail("the client ended; see %s" % log.name)
            sent.append((time.monotonic() - chatter_from) * 1000.0 / interval_ms)
            rss.append(ui.rss_mb(proc.pid))
            time.sleep(SAMPLE_S)
        cpu = ui.cpu_seconds(proc.pid)
    finally:
        ui.stop(proc)
        ui.stop(svc)
        ui.stop(xvfb)

    per_message_kb = slope(sent, rss) * 1024.0
    print("chat at one message every %d ms for %.0f s, sidebar closed (logs in %s)" % (interval_ms, seconds, workdir))
    print("RSS %.1f MB after %.0f messages, %.1f MB after %.0f (CPU %.1f s in all)" % (
        rss[0], sent[0], rss[-1], sent[-1], cpu))
    print("RSS per message (slope over %d samples): %.2f KB" % (len(rss), per_message_kb))
    print("an hour of the demo bot's chat (%d messages) at that cost: %.2f MB" % (
        BOT_MESSAGES_PER_HOUR, per_message_kb * BOT_MESSAGES_PER_HOUR / 1024.0))


if __name__ == "__main__":
    main()
