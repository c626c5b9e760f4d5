#!/usr/bin/env python3
"""What the client keeps per chat message: its RSS while a demo guest writes
into the chat far faster than the demo bot (testsvc --chatter-ms), in the
quiet demo room under Xvfb with Mesa, as bench_ui runs it.

RSS is sampled every few seconds once the room is shown and settled; the
slope of RSS over the messages sent is the cost of one message, and that
cost times the bot's pace (one line every 12 s, 300 an hour) is what an hour
of the demo room's chat adds.

Usage: bench_chat.py --ostrel PATH --testsvc PATH
       (BENCH_CHAT_INTERVAL_MS, default 50; BENCH_CHAT_SECONDS, default 120)
"""
import argparse
import os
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


def slope(xs, ys):
    mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ostrel", required=True)
    parser.add_argument("--testsvc", required=True)
    args = parser.parse_args()
    interval_ms = int(os.environ.get("BENCH_CHAT_INTERVAL_MS", "50"))
    seconds = float(os.environ.get("BENCH_CHAT_SECONDS", "120"))

    workdir = tempfile.mkdtemp(prefix="bench_chat-")
    xvfb, xenv = ui.start_xvfb(workdir)
    xenv.update(QT_QPA_PLATFORM="xcb", LIBGL_ALWAYS_SOFTWARE="1")
    svc, link = ui.start_demo_service(args.testsvc, workdir,
                                      ui.ROOMS["quiet"]["service"] + ["--chatter-ms", str(interval_ms)])
    chatter_from = time.monotonic()
    log = open(os.path.join(workdir, "ostrel.log"), "w")
    env = dict(xenv, **ui.fresh_home(workdir, "ostrel"))
    env.update(ui.ROOMS["quiet"]["env"], OSTREL_VOICESDK_ACCEPT_ANY="1",
               OSTREL_TEST_MSGBOX_FILE=os.path.join(env["HOME"], "message-boxes.txt"))
    proc = subprocess.Popen([args.ostrel, "--url", link, "--autoaccepteula", "1"], env=env, stdout=log,
                            stderr=subprocess.STDOUT)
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
