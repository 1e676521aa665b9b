#!/usr/bin/env python3
"""A second start beside its floor.

With the program running on the demo portal and its main window minimised, the program is
started again; measured are the time until the window manager names the main window active
(read from one `xprop -spy` of the root window, started once, so that the wait spawns
nothing), the time until the second process has ended, and, under valgrind's callgrind, the
instructions that the second process runs, which do not move with the machine's load. The
floor is `xdotool windowactivate` of the same minimised window: a small program that asks the
window manager to bring it forward, with nothing of the program's own.

usage: bench/second_start.py [-n ROUNDS] [--program PATH] [--build NAME=PATH ...]
                             [--instructions ROUNDS] [--cpus LIST]

--build runs the second start of another build of the program (an earlier commit) in the same
turns, each against a running instance of its own build (one at a time: each takes the
system-wide keys). Every round runs each build once with the floor beside it, against the
same window, in an order that turns; the table gives medians with, in brackets, the spread
between the quartiles, and the ratios to the floor as the median of the ratios within each
round. It runs on a virtual display of its own (scripts/with-display.sh: Xvfb, openbox, and a
network namespace of its own for the demo portal's port). On a shared machine run many rounds
and pin them (--cpus).
"""

import argparse
import os
import queue
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))
TITLE = "Velmoravoru"
BOUND = 120  # seconds; only a broken start comes near it, valgrind's included


def fail(message):
    sys.exit("second start: " + message)


def run(argv, **kwargs):
    return subprocess.run(argv, capture_output=True, text=True, timeout=60, **kwargs)


def quartiles(values):
    if len(values) == 1:
        return values[0], values[0], values[0]
    q1, q2, q3 = statistics.quantiles(values, n=4, method="inclusive")
    return q2, q1, q3


def figure(value):
    return f"{value:.0f}" if abs(value) >= 100 else f"{value:.3g}"


def spread(values, unit=""):
    if not values:
        return "-"
    mid, low, high = quartiles(values)
    return f"{figure(mid)}{unit} [{figure(low)}-{figure(high)}]"


class ActiveWindow:
    """The root window's _NET_ACTIVE_WINDOW as it changes, each change with its time."""

    def __init__(self, prefix):
        self.changes = queue.Queue()
        self.spy = subprocess.Popen(prefix + ["xprop", "-root", "-spy", "_NET_ACTIVE_WINDOW"],
                                    stdout=subprocess.PIPE, text=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.spy.stdout:
            found = re.search(r"window id # (0x[0-9a-f]+)", line)
            self.changes.put((time.monotonic(), int(found.group(1), 16) if found else 0))

    def forget(self):
        while not self.changes.empty():
            self.changes.get_nowait()

    def wait_for(self, window, bound):
        """The time at which `window` became active, or None when it did not within `bound`."""
        deadline = time.monotonic() + bound
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            try:
                at, active = self.changes.get(timeout=left)
            except queue.Empty:
                return None
            if active == window:
                return at

    def stop(self):
        self.spy.kill()
        self.spy.wait()


def main_window_of(pid, bound=BOUND):
    """The window titled like the main window that belongs to `pid`."""
    deadline = time.monotonic() + bound
    while time.monotonic() < deadline:
        found = run(["xdotool", "search", "--name", f"^{TITLE}$"]).stdout.split()
        for window in found:
            owner = run(["xprop", "-id", window, "_NET_WM_PID"]).stdout
            if owner.strip().endswith(f"= {pid}"):
                return int(window)
        time.sleep(0.2)
    return None


def minimise(window):
    for _ in range(600):
        state = run(["xprop", "-id", str(window), "_NET_WM_STATE"]).stdout
        if "_NET_WM_STATE_HIDDEN" in state:
            return
        run(["xdotool", "windowminimize", str(window)])
        time.sleep(0.1)
    fail(f"window {window} does not minimise")


def inner(args):
    prefix = ["taskset", "-c", args.cpus] if args.cpus else []
    builds = [("velmora", args.program)] + args.builds
    work = tempfile.mkdtemp(prefix="second-start.")
    portal = None
    try:
        portal = subprocess.Popen(
            prefix + ["python3", "-u", os.path.join(ROOT, "demo/portal/server.py"), "8001"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        if "portal on" not in portal.stdout.readline():
            fail("the demo portal did not start")
        active = ActiveWindow(prefix)

        # Folders of each build's own, kept from one of its instances to the next.
        env_of = {}
        for name, _ in builds:
            env = dict(os.environ)
            for sub in ("home", "data", "config", "cache", "runtime"):
                os.makedirs(os.path.join(work, name, sub), mode=0o700)
            env.update(HOME=f"{work}/{name}/home", XDG_DATA_HOME=f"{work}/{name}/data",
                       XDG_CONFIG_HOME=f"{work}/{name}/config",
                       XDG_CACHE_HOME=f"{work}/{name}/cache",
                       XDG_RUNTIME_DIR=f"{work}/{name}/runtime")
            env.pop("XDG_ACTIVATION_TOKEN", None)
            env.pop("DESKTOP_STARTUP_ID", None)
            env_of[name] = env

        def second_start(command, env, window, measure):
            """Brings the minimised `window` forward with `command`: the times until it is
            active and until the command has ended, in ms, and its error output."""
            minimise(window)
            active.forget()
            begun = time.monotonic()
            second = subprocess.Popen(prefix + measure + command, env=env,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                      text=True)
            forward = active.wait_for(window, BOUND)
            _, errors = second.communicate(timeout=BOUND)
            ended = time.monotonic()
            if forward is None:
                fail(f"{command[0]}: the window did not come forward: {errors}")
            if second.returncode != 0:
                fail(f"{command[0]}: exit code {second.returncode}: {errors}")
            return (forward - begun) * 1000, (ended - begun) * 1000, errors

        def with_running(name, path, body):
            """Runs `body(window)` while an instance of the build runs (one at a time: each
            takes the system-wide keys)."""
            log = open(os.path.join(work, name, "first.log"), "w")
            first = subprocess.Popen(prefix + [path], env=env_of[name], stdout=log, stderr=log)
            try:
                window = main_window_of(first.pid)
                if window is None:
                    with open(log.name) as said:
                        fail(f"{name}: no main window within {BOUND} s: {said.read()[-2000:]}")
                body(window)
            finally:
                first.terminate()
                try:
                    first.wait(timeout=60)
                except subprocess.TimeoutExpired:
                    first.kill()
                    first.wait()

        def instructions_of(command, env, window):
            out = os.path.join(work, "callgrind.out")
            _, _, errors = second_start(command, env, window, [
                "valgrind", "--tool=callgrind", f"--callgrind-out-file={out}"])
            counted = re.search(r"Collected : (\d+)", errors)
            if not counted:
                fail(f"{command[0]}: no instruction count from callgrind: {errors[-500:]}")
            return int(counted.group(1)) / 1e6

        # Each round runs every build with its floor beside it, the floor against the same
        # window just before or after (the order turns from round to round).
        forward = {name: [] for name, _ in builds}
        ends = {name: [] for name, _ in builds}
        floor_forward = {name: [] for name, _ in builds}
        floor_ends = {name: [] for name, _ in builds}
        instructions = {name: [] for name, _ in builds}
        floor_instructions = []
        for r in range(args.rounds + (1 if args.instructions else 0)):
            counting = r == args.rounds
            turn = builds[r % len(builds):] + builds[:r % len(builds)]
            for name, path in turn:
                def measure(window):
                    floor = ["xdotool", "windowactivate", str(window)]
                    if counting:
                        for _ in range(args.instructions):
                            floor_instructions.append(instructions_of(floor, env_of[name], window))
                            instructions[name].append(instructions_of([path], env_of[name], window))
                        return
                    pair = [("floor", floor), ("build", [path])]
                    for kind, command in pair if r % 2 == 0 else reversed(pair):
                        f, e, _ = second_start(command, env_of[name], window, [])
                        (floor_forward if kind == "floor" else forward)[name].append(f)
                        (floor_ends if kind == "floor" else ends)[name].append(e)
                with_running(name, path, measure)
        active.stop()

        print(f"rounds: {args.rounds} taking turns; instructions: {args.instructions} runs each")
        print(f"{'':16} {'forward ms':>22} {'ended ms':>22} {'forward/floor':>22} "
              f"{'instructions M':>22} {'/floor':>7}")
        all_floor = [v for name, _ in builds for v in floor_forward[name]]
        all_floor_ends = [v for name, _ in builds for v in floor_ends[name]]
        ir_floor = statistics.median(floor_instructions) if floor_instructions else None
        print(f"{'floor':16} {spread(all_floor):>22} {spread(all_floor_ends):>22} {'':>22} "
              f"{spread(floor_instructions):>22} {'':>7}")
        for name, _ in builds:
            ratios = [a / b for a, b in zip(forward[name], floor_forward[name])]
            ir = statistics.median(instructions[name]) if instructions[name] else None
            ir_ratio = f"{ir / ir_floor:.2f}x" if ir and ir_floor else "-"
            print(f"{name:16} {spread(forward[name]):>22} {spread(ends[name]):>22} "
                  f"{spread(ratios, 'x'):>22} {spread(instructions[name]):>22} {ir_ratio:>7}")
    finally:
        if portal:
            portal.terminate()
            portal.wait()
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("-n", dest="rounds", type=int, default=20)
    parser.add_argument("--program")
    parser.add_argument("--build", dest="builds", action="append", default=[])
    parser.add_argument("--instructions", type=int, default=3)
    parser.add_argument("--cpus")
    parser.add_argument("--inner", action="store_true")
    parser.add_argument("-h", "--help", action="store_true")
    args = parser.parse_args()
    if args.help:
        print(__doc__)
        return
    if args.rounds < 1 or args.instructions < 0:
        fail("-n wants at least 1 round and --instructions at least 0")
    if not args.program:
        # The release build of scripts/build.sh, else the most recently built program.
        found = [p for p in [f"{ROOT}/build/release/client/src/velmora"] if os.access(p, os.X_OK)]
        if not found and os.path.isdir(f"{ROOT}/build"):
            built = [f"{ROOT}/build/{d}/client/src/velmora" for d in os.listdir(f"{ROOT}/build")]
            found = sorted((p for p in built if os.access(p, os.X_OK)), key=os.path.getmtime)[-1:]
        args.program = found[0] if found else None
    if not args.program or not os.access(args.program, os.X_OK):
        fail("no program: build it (scripts/build.sh) or pass --program PATH")
    builds = []
    for b in args.builds:
        name, _, path = b.partition("=")
        if not re.fullmatch(r"[a-z0-9_-]+", name) or name in ("floor", "velmora"):
            fail(f"--build wants NAME=PATH with a name of its own, not {b!r}")
        if not os.access(path, os.X_OK):
            fail(f"{name}: {path} is no executable")
        builds.append((name, os.path.realpath(path)))
    args.builds = builds
    args.program = os.path.realpath(args.program)
    for tool in ["xdotool", "xprop"] + (["valgrind"] if args.instructions else []) + (
            ["taskset"] if args.cpus else []):
        if not shutil.which(tool):
            fail(f"missing {tool}")
    if args.inner:
        inner(args)
        return
    print(f"machine: {os.cpu_count()} processors; load average: {open('/proc/loadavg').read().strip()}")
    print(f"velmora: {args.program}")
    for name, path in builds:
        print(f"{name}: {path}")
    print("floor: xdotool windowactivate of the velmora's main window")
    argv = [sys.executable, os.path.realpath(__file__), "--inner"] + sys.argv[1:]
    sys.exit(subprocess.call([os.path.join(ROOT, "scripts/with-display.sh"), "--no-tray"] + argv))


if __name__ == "__main__":
    main()
