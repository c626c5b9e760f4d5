#!/usr/bin/env python3
"""A call in progress: what the client costs while it shows live pictures.

The demo as scripts/run sets it up: our test media relay, the test meeting
service's demo room on it, the demo guests' camera publisher and the screen
one guest shares now and then, and the client joined with its own pattern
camera on, in a 1280x800 window under Xvfb with Mesa's software OpenGL. Each
round measures two stretches of the same run: before the guest shares (three
cameras: the own one and two guests') and while the share is shown in the
media area. Printed per stretch: the client's CPU, the frames its window draws
per second, the pictures that arrive (are presented to the views) per second,
and the split by thread. The client prints its frame counts when
OSTREL_LOG_FRAME_COUNTS is set; a client without that line (an older build
given as --baseline) gets its CPU and threads printed only.

Goal: a call in progress, the share shown, at most 80 % of a core, with every
picture drawn (the pictures arriving match what the publishers send); the
window draws no more frames than pictures arrive.

With --share-without-pictures the guest's share is announced but its screen is
never published: the media area waits for a picture that does not come, as it
does for a sender that stalls, and the share stretch measures what waiting
costs.

With --share-ivf the guest's screen is another sender's: the frames of a VP8
IVF file as ffmpeg writes it (a 4K screen of an odd size, say), at
--share-fps pictures a second.

Usage: bench_call.py --ostrel PATH --testsvc PATH --testrelay PATH --demopublisher PATH
                     [--baseline OTHER_OSTREL] [--renderer software|opengl] [--share-without-pictures]
                     [--share-size WxH] [--share-fps N] [--share-ivf FILE]
       (BENCH_CALL_ROUNDS, default 3; BENCH_CALL_WINDOW_S, default 12)
With --baseline each round runs the other client too, right after this one,
so that a before/after comparison shares the machine's load.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_ui as ui  # noqa: E402  (the shared process and X helpers)

# A demo step of 8 s puts the guest's share 64 s after the service starts and
# keeps it 80 s: room for a client to start on a loaded machine, for every
# camera's next keyframe (up to 128 frames at 20 a second) and a measured
# stretch on either side.
DEMO_STEP_MS = 8000
# From the window's first frame until the three cameras show.
NO_SHARE_SETTLE_S = 12.0
# From the share's announcement until its picture shows in the media area.
SHARE_SETTLE_S = 10.0
START_TIMEOUT_S = 60.0
SHARE_TIMEOUT_S = 120.0
GOAL_CALL_PERCENT = 80.0
PUBLISHER_FPS = 20

COUNTS = re.compile(r"^ostrel: frame counts at (\d+) ms: drawn (\d+), pictures (\d+)")


class Process:
    """A program whose output lines are kept with the time they were read."""

    def __init__(self, argv, env, log_path):
        self.lines = []
        self.lock = threading.Lock()
        self.log = open(log_path, "w")
        self.proc = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                     errors="replace")
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.log.write(line)
            with self.lock:
                self.lines.append((time.monotonic(), line.rstrip("\n")))

    def wait_for(self, prefix, timeout, after=0.0):
        """The text after `prefix` of the first line read after `after`, waiting for it."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.lock:
                for t, line in self.lines:
                    if t >= after and line.startswith(prefix):
                        return t, line[len(prefix):].strip()
            if self.proc.poll() is not None:
                time.sleep(0.2)  # the reader's last lines
                with self.lock:
                    found = [(t, line) for t, line in self.lines if t >= after and line.startswith(prefix)]
                if found:
                    return found[0][0], found[0][1][len(prefix):].strip()
                raise ui.RunFailed("%s ended; see %s" % (self.proc.args[0], self.log.name))
            time.sleep(0.05)
        raise ui.RunFailed("no '%s' from %s within %.0f s; see %s" % (prefix, self.proc.args[0], timeout,
                                                                      self.log.name))

    def counts(self):
        """The newest frame count line: (steady ms, frames drawn, pictures), or None."""
        with self.lock:
            for _, line in reversed(self.lines):
                m = COUNTS.match(line)
                if m:
                    return tuple(int(g) for g in m.groups())
        return None

    def stop(self):
        ui.stop(self.proc)


def build_of(ostrel):
    """The settings folder name and the test PKI of the build a client comes from.

    The settings folder is named after the build's environment, which the
    build's cache holds; the client trusts only its own build's test CA, so the
    peers of its run serve that build's PKI."""
    folder = os.path.dirname(os.path.abspath(ostrel))
    while folder != "/":
        cache = os.path.join(folder, "CMakeCache.txt")
        if os.path.exists(cache):
            with open(cache) as f:
                m = re.search(r"^OSTREL_ENVIRONMENT:[A-Z]*=(.*)$", f.read(), re.M)
            environment = m.group(1).strip() if m else ""
            settings = "ostrel" if environment in ("", "production") else "ostrel-" + environment
            return settings, os.path.join(folder, "pki")
        folder = os.path.dirname(folder)
    ui.fail("no build folder (CMakeCache.txt) above " + ostrel)


def thread_split(before, after, seconds):
    # Mesa's rasteriser runs one thread per core under one name; together they
    # are one figure.
    used = {}
    for tid, (name, cpu) in after.items():
        key = re.sub(r"-\d+$", "", name) if name.startswith("llvmpipe") else name
        used[key] = used.get(key, 0.0) + cpu - before.get(tid, (name, 0.0))[1]
    return sorted(((name, 100.0 * cpu / seconds) for name, cpu in used.items()), key=lambda kv: -kv[1])


def split_text(split):
    shown = ["%s %.0f %%" % (name, pct) for name, pct in split if pct >= 0.5]
    return ", ".join(shown) or "no thread busy"


def measure_stretch(client, xserver, seconds):
    pid = client.proc.pid
    c0, th0, k0, w0 = ui.cpu_seconds(pid), ui.thread_cpu_seconds(pid), client.counts(), time.monotonic()
    x0 = ui.cpu_seconds(xserver.pid)
    time.sleep(seconds)
    c1, th1, k1, w1 = ui.cpu_seconds(pid), ui.thread_cpu_seconds(pid), client.counts(), time.monotonic()
    x1 = ui.cpu_seconds(xserver.pid)
    if client.proc.poll() is not None:
        raise ui.RunFailed("the client ended during the measurement; see %s" % client.log.name)
    # The X server puts the client's pictures on the screen: the two
    # renderers hand it different amounts (the whole window against the
    # regions that changed), so it belongs beside the client's own figure.
    res = {"cpu": 100.0 * (c1 - c0) / (w1 - w0), "xserver": 100.0 * (x1 - x0) / (w1 - w0),
           "split": thread_split(th0, th1, w1 - w0), "frames": None, "pictures": None}
    if k0 and k1 and k1[0] > k0[0]:
        span = (k1[0] - k0[0]) / 1000.0
        res["frames"] = (k1[1] - k0[1]) / span
        res["pictures"] = (k1[2] - k0[2]) / span
    return res


def run_call(args, ostrel, workdir, xvfb, xenv, label, renderer, window_s):
    out = os.path.join(workdir, label)
    os.makedirs(out, exist_ok=True)
    settings_name, pki = build_of(ostrel)
    peer_env = dict(xenv, OSTREL_PKI_DIR=pki)
    procs = []
    try:
        relay = Process([args.testrelay, "--port", "0"], peer_env, os.path.join(out, "testrelay.log"))
        procs.append(relay)
        _, relay_port = relay.wait_for("listening on ", 10)
        svc = Process([args.testsvc, "--demo", "--demo-step-ms", str(DEMO_STEP_MS), "--relay-port", relay_port],
                      peer_env, os.path.join(out, "testsvc.log"))
        procs.append(svc)
        _, link = svc.wait_for("testsvc: launch link ", 10)
        _, cameras = svc.wait_for("testsvc: demo cameras ", 10)
        _, screens = svc.wait_for("testsvc: demo screens ", 10)
        _, voice = svc.wait_for("testsvc: demo voice server ", 10)
        procs.append(Process([args.demopublisher, "--relay-port", relay_port] + cameras.split(), peer_env,
                             os.path.join(out, "demopublisher.log")))
        if not args.share_without_pictures:
            screen = ["--fps", str(args.share_fps)]
            screen += ["--ivf", args.share_ivf] if args.share_ivf else ["--size", args.share_size, "--tint", "4"]
            procs.append(Process([args.demopublisher, "--relay-port", relay_port] + screen + screens.split(), peer_env,
                                 os.path.join(out, "demopublisher-screen.log")))

        home = ui.fresh_home(out, "home")
        settings = os.path.join(home["XDG_DATA_HOME"], settings_name, "settings")
        os.makedirs(settings)
        with open(os.path.join(settings, "app_settings_local.ini"), "w") as f:
            f.write("[General]\nAutoActivateCam=true\n")
        env = dict(xenv, **home)
        env.update(OSTREL_LOG_FIRST_FRAME="1", OSTREL_LOG_FRAME_COUNTS="1", OSTREL_VOICESDK_ACCEPT_ANY="1",
                   OSTREL_VOICESDK_PEERS=voice + "=demo-carla,demo-dario",
                   OSTREL_TEST_MSGBOX_FILE=os.path.join(home["HOME"], "message-boxes.txt"),
                   ZEDIVA_VIRTUAL_CAMERAS=os.environ.get("ZEDIVA_VIRTUAL_CAMERAS", "pattern:640x480"))
        # The client's own choice of renderer, or the one forced through its
        # variable; Qt's own would bypass the client's choice altogether.
        for name in ("QT_QUICK_BACKEND", "QMLSCENE_DEVICE", "OSTREL_RENDERER"):
            env.pop(name, None)
        if renderer != "auto":
            env["OSTREL_RENDERER"] = renderer
        client = Process([ostrel, "--url", link, "--autoaccepteula", "1"], env, os.path.join(out, "client.log"))
        procs.append(client)
        shown_at, _ = client.wait_for("ostrel: first frame of the main window", START_TIMEOUT_S)

        shared_at = None
        with svc.lock:
            shared_at = next((t for t, line in svc.lines if line == "testsvc: demo screen shared"), None)
        if shared_at is not None:
            raise ui.RunFailed("the share began before the client settled; the machine is too slow for this bench")
        time.sleep(max(0.0, shown_at + NO_SHARE_SETTLE_S - time.monotonic()))
        no_share = measure_stretch(client, xvfb, window_s)
        with svc.lock:
            early = any(line == "testsvc: demo screen shared" for _, line in svc.lines)
        if early:
            raise ui.RunFailed("the share began during the stretch without it; the machine is too slow for this "
                               "bench")
        shared_at, _ = svc.wait_for("testsvc: demo screen shared", SHARE_TIMEOUT_S)
        time.sleep(max(0.0, shared_at + SHARE_SETTLE_S - time.monotonic()))
        share = measure_stretch(client, xvfb, window_s)
        with svc.lock:
            stopped = any(line == "testsvc: demo screen stopped" for t, line in svc.lines if t > shared_at)
        if stopped:
            raise ui.RunFailed("the share ended during its stretch")
        return {"no share": no_share, "share": share, "log": client.log.name}
    finally:
        for p in reversed(procs):
            p.stop()


def stretch_line(label, res):
    rates = ""
    if res["frames"] is not None:
        # What a frame costs the whole client: the figure the machine's load
        # changes least.
        per_frame = 10.0 * res["cpu"] / res["frames"] if res["frames"] else 0.0
        rates = "  frames %5.1f/s  pictures %5.1f/s  %5.1f ms CPU a frame" % (res["frames"], res["pictures"],
                                                                            per_frame)
    return "%-30s CPU %6.1f %%  X server %5.1f %%%s  (%s)" % (label, res["cpu"], res["xserver"], rates,
                                                              split_text(res["split"]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ostrel", required=True)
    parser.add_argument("--testsvc", required=True)
    parser.add_argument("--testrelay", required=True)
    parser.add_argument("--demopublisher", required=True)
    parser.add_argument("--baseline", help="another client to measure beside this one, round by round")
    parser.add_argument("--renderer", choices=["auto", "software", "opengl"], default="auto",
                        help="force Qt Quick's renderer (auto: the client's own choice)")
    parser.add_argument("--share-without-pictures", action="store_true",
                        help="announce the guest's share but publish no screen")
    parser.add_argument("--share-size", default="1280x720", help="the size of the guest's screen")
    parser.add_argument("--share-fps", type=int, default=PUBLISHER_FPS, help="pictures a second of the guest's screen")
    parser.add_argument("--share-ivf", help="send this VP8 IVF file's frames as the guest's screen (another "
                        "sender's encoder, any size), in a loop")
    args = parser.parse_args()
    rounds = int(os.environ.get("BENCH_CALL_ROUNDS", "3"))
    window_s = float(os.environ.get("BENCH_CALL_WINDOW_S", "12"))

    workdir = ui.tempfile.mkdtemp(prefix="bench_call-")
    xvfb, xenv = ui.start_xvfb(workdir)
    xenv.update(QT_QPA_PLATFORM="xcb", LIBGL_ALWAYS_SOFTWARE="1")
    clients = [("ostrel", args.ostrel)] + ([("baseline", args.baseline)] if args.baseline else [])
    results = {name: [] for name, _ in clients}
    try:
        for r in range(rounds):
            order = clients if r % 2 == 0 else list(reversed(clients))
            for name, binary in order:
                for attempt in range(2):
                    try:
                        res = run_call(args, binary, workdir, xvfb, xenv, "%s-%d" % (name, r + 1), args.renderer,
                                       window_s)
                        break
                    except ui.RunFailed as e:
                        if attempt == 1:
                            ui.fail(str(e))
                        print("bench_call: %s; repeating the round" % e, flush=True)
                results[name].append(res)
                for stretch in ("no share", "share"):
                    print(stretch_line("round %d %s, %s" % (r + 1, name, stretch), res[stretch]), flush=True)
    finally:
        ui.stop(xvfb)

    print()
    print("medians over %d rounds, Xvfb 1600x1000 + Mesa (llvmpipe), window 1280x800, renderer %s, load average "
          "%.1f on %d logical processors (logs in %s)" % (rounds, args.renderer, os.getloadavg()[0], os.cpu_count(),
                                                         workdir))

    def med(name, stretch, key):
        values = [x[stretch][key] for x in results[name] if x[stretch][key] is not None]
        return statistics.median(values) if values else None

    def med_split(name, stretch):
        names = {n for x in results[name] for n, _ in x[stretch]["split"]}
        split = [(n, statistics.median(dict(x[stretch]["split"]).get(n, 0.0) for x in results[name]))
                 for n in names]
        return sorted(split, key=lambda kv: -kv[1])

    for name, _ in clients:
        for stretch in ("no share", "share"):
            res = {"cpu": med(name, stretch, "cpu"), "xserver": med(name, stretch, "xserver"), "frames": med(name, stretch, "frames"),
                   "pictures": med(name, stretch, "pictures"), "split": med_split(name, stretch)}
            print(stretch_line("%s, %s" % (name, stretch), res))
    if args.share_without_pictures:
        print("no share: the own pattern camera and two guests' cameras; share: also a guest's share announced "
              "without pictures, the media area waiting; publishers send %d pictures a second per stream"
              % PUBLISHER_FPS)
    else:
        print("no share: the own pattern camera and two guests' cameras, %d pictures a second each; share: also a "
              "guest's screen (%s) at %d a second, shown in the media area"
              % (PUBLISHER_FPS, args.share_ivf or args.share_size, args.share_fps))
    print()
    cpu = med("ostrel", "share", "cpu")
    frames, pictures = med("ostrel", "share", "frames"), med("ostrel", "share", "pictures")
    print("goal a call in progress, the share shown, <= %.0f %% of a core: %s (%.1f %%)" % (
        GOAL_CALL_PERCENT, "met" if cpu <= GOAL_CALL_PERCENT else "NOT met", cpu))
    if frames is not None:
        # Every published stream at the publishers' pace: fewer pictures than that means some were never
        # presented.
        expected = 3 * PUBLISHER_FPS + (0 if args.share_without_pictures else args.share_fps)
        print("goal every picture that arrives presented (about %d a second): %s (%.1f a second)" % (
            expected, "met" if pictures >= 0.9 * expected else "NOT met", pictures))
        print("goal the window draws no more frames than pictures arrive: %s (%.1f frames against %.1f pictures "
              "a second)" % ("met" if frames <= pictures else "NOT met", frames, pictures))


if __name__ == "__main__":
    main()
